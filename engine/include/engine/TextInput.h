#pragma once

#include <string>

namespace engine {

// What a text field offers to keyboards and to the test driver.
class TextInput {
  public:
    virtual ~TextInput() = default;
    virtual void insertText(const std::string& utf8) = 0;
    virtual void deleteBackward() = 0;
    virtual void setInputText(const std::string& utf8) = 0;
    virtual std::string inputText() const = 0;
};

}  // namespace engine

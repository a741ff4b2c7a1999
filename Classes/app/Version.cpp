// The core's build identity, logged at start-up.
namespace tolv {
const char* coreVersion() { return "0.1"; }
}  // namespace tolv

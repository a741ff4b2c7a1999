#pragma once

// Adds every atlas below res/plist/<folder>/ of the generated tree to the frame cache; a folder
// or atlas that is missing fails the test.
void loadAtlasFolder(const char* folder);

#pragma once
#include <optional>
#include <string>
#include <string_view>

// Body part names and the script identifier are 8-bit characters in the files and
// are kept in the core as those bytes (ISO 8859-1). The windows show and take UTF-8.

// Every byte becomes the character of the same code.
std::string Latin1ToUtf8(std::string_view latin1);

// nullopt when the text holds a character above U+00FF or is not well-formed UTF-8.
std::optional<std::string> Utf8ToLatin1(std::string_view utf8);

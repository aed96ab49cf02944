#pragma once
// The text of an error code that zip_open or zip_fdopen gave (libzip).
#include <string>

std::string LibzipError(int code);

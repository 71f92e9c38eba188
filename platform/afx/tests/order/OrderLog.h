#pragma once

#include <string>
#include <vector>

// What the test libraries' application objects did, in order. It lives in a
// library of its own so that it outlasts the libraries that write to it.
void OrderLogAppend(const char* event);
std::vector<std::string> OrderLogTake();

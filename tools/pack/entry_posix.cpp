/*
 * Passes the arguments on as given, without the program name.
 */
#include <string>
#include <vector>

#include "tools/pack/commands.h"

int main(int argc, char** argv) {
    return PackagerMain(std::vector<std::string>(argv + 1, argv + argc));
}

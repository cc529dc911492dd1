// The program is built with the protections the compiler has beyond the
// distribution's defaults: stack-clash probes and, on x86, control-flow
// marking. GCC records the flags of every unit it compiles in the debug
// information, which the build keeps; so every unit of the program's own
// shows them there.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/shell_command.h"

namespace {

TEST(HardeningFlags, EveryUnitOfTheProgramHasThem) {
    CommandResult info = runCommand("readelf --debug-dump=info " + shellQuote(KUDOMATIC_BINARY) + " 2>/dev/null");
    ASSERT_EQ(info.status, 0);
    std::istringstream lines(info.output);
    int units = 0;
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.find("GNU C++");
        if (line.find("DW_AT_producer") == std::string::npos || at == std::string::npos) continue;
        ++units;
        std::string producer = line.substr(at);
        EXPECT_NE(producer.find(" -fstack-clash-protection"), std::string::npos) << producer;
#if defined(__x86_64__) || defined(__i386__)
        EXPECT_NE(producer.find(" -fcf-protection"), std::string::npos) << producer;
#endif
    }
    if (units == 0) GTEST_SKIP() << "the program was not compiled by GCC with debug information: no flags recorded";
}

}  // namespace

/*
 * Checks the two steps from the command line to a run mode: commandTailOf joins the arguments into
 * one string, and chooseRunMode compares that string with a few accepted forms. The tail is judged
 * as a whole, so a single extra byte can turn a setup or help request into a bulletin run.
 */
#include "shell/run_mode.h"

#include <gtest/gtest.h>

namespace kudomatic {

TEST(RunMode, ChoosesSetupHelpAndVersionOnlyForTheBareWords) {
    struct Case {
        const char* tail;
        RunMode mode;
    };
    // SETUP may vary in letter case and have blanks before it, but nothing after it, not even a
    // blank; a tab in front is no blank. The options must match byte for byte.
    for (const Case& c : {Case{"SETUP", RunMode::Setup},
                          {"setup", RunMode::Setup},
                          {"SeTuP", RunMode::Setup},
                          {"   Setup", RunMode::Setup},
                          {"", RunMode::BulletinRun},
                          {"   ", RunMode::BulletinRun},
                          {"setup ", RunMode::BulletinRun},
                          {"setup now", RunMode::BulletinRun},
                          {"setup.", RunMode::BulletinRun},
                          {"/setup", RunMode::BulletinRun},
                          {"-setup", RunMode::BulletinRun},
                          {"\tsetup", RunMode::BulletinRun},
                          {"SETUPX", RunMode::BulletinRun},
                          {"s\xC9tup", RunMode::BulletinRun},
                          {"anything", RunMode::BulletinRun},
                          {"--help", RunMode::Help},
                          {"-h", RunMode::Help},
                          {"--version", RunMode::Version},
                          {"--HELP", RunMode::BulletinRun},
                          {" --help", RunMode::BulletinRun},
                          {"--help ", RunMode::BulletinRun},
                          {"--help me", RunMode::BulletinRun},
                          {"-help", RunMode::BulletinRun},
                          {"-H", RunMode::BulletinRun},
                          {"--version 2", RunMode::BulletinRun},
                          {"-v", RunMode::BulletinRun},
                          {"--versio", RunMode::BulletinRun}})
        EXPECT_EQ(chooseRunMode(c.tail), c.mode) << "'" << c.tail << "'";
}

TEST(RunMode, CommandTailJoinsArgumentsWithSingleBlanks) {
    const char* argv[] = {"kudomatic", "set", "up", ""};
    EXPECT_EQ(commandTailOf(1, argv), "");
    EXPECT_EQ(commandTailOf(2, argv), "set");
    // Three arguments follow the program name: "set", "up" and an empty one, so two blanks are
    // added and the tail ends in the second.
    EXPECT_EQ(commandTailOf(4, argv), "set up ") << "an empty argument still adds its blank";
}

}  // namespace kudomatic

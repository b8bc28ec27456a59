// Endings of a run while the driver runs, with the keys and the page on
// the terminal, the keys from a pipe, or both redirected: the driver, its
// process group and what it started in a session of its own go with it.

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "tests/e2e/lwsetup_run.h"

using namespace e2e;

namespace {

// Every answer at its default, then Yes to the test.
const std::string keys_to_the_test = golden::file_keys() + "y";

// A driver that ignores hang-ups and terminations, never ends, and starts
// a program in a session of its own that does the same; each records its
// pid.
void driver_that_stays(const Lwsetup &run) {
    run.bbs_with_driver(false, true);
    run.tree.script("BBS/STAY", "trap '' HUP TERM\necho $$ > STAY.PID\nwhile :; do sleep 1; done\n");
    run.tree.script("BBS/EPPPDD.EXE", "trap '' HUP TERM\nsetsid \"$PWD/STAY\" &\necho $$ > DRIVER.PID\n"
                                      "echo dialing forever\nwhile :; do sleep 1; done\n");
}

// The pid a program wrote to `name`, once both have written theirs.
pid_t pid_in(const DriveTree &tree, const std::string &name) {
    pid_t pid = 0;
    auto until = deadline_after(WAIT_SECONDS);
    while (ms_left(until) > 0) {
        if (tree.exists("BBS/DRIVER.PID") && tree.exists("BBS/STAY.PID")) {
            std::ifstream in(tree.at("BBS/" + name));
            if (in >> pid && pid > 0)
                return pid;
        }
        usleep(20000);
    }
    return 0;
}

bool running(pid_t pid) {
    char state = process_state(pid);
    return state != '?' && state != 'Z';
}

bool ends_soon(pid_t pid) {
    auto until = deadline_after(WAIT_SECONDS);
    while (running(pid) && ms_left(until) > 0)
        usleep(20000);
    return !running(pid);
}

} // namespace

TEST(Endings, HangUpAndTerminationInEveryModeEndTheDriverAndWhatItStarted) {
    enum Mode { terminal, keys_piped, all_redirected };
    for (Mode mode : {terminal, keys_piped, all_redirected}) {
        for (int sig : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(mode == terminal ? "terminal" : mode == keys_piped ? "keys piped" : "redirected") +
                         " " + strsignal(sig));
            Lwsetup run;
            driver_that_stays(run);
            Options o = run.options("BBS");
            pid_t driver = 0, stay = 0;
            auto end_it = [&](pid_t pid) {
                driver = pid_in(run.tree, "DRIVER.PID");
                stay = pid_in(run.tree, "STAY.PID");
                kill(pid, sig);
            };
            int code = -1;
            if (mode == all_redirected) {
                o.stdin_pipe = keys_to_the_test;
                PlainRun r = run_plain(o, WAIT_SECONDS, end_it);
                ASSERT_FALSE(r.timed_out);
                code = r.exit_code();
                EXPECT_NE(r.out.find("dialing forever"), std::string::npos) << r.out;
            } else {
                if (mode == keys_piped)
                    o.stdin_pipe = keys_to_the_test;
                Session &s = run.start(o);
                if (mode == terminal) {
                    ASSERT_TRUE(accept_every_default(s));
                    s.type("y");
                }
                ASSERT_TRUE(shows(s, "dialing forever"));
                end_it(s.pid());
                ASSERT_TRUE(ends(s));
                code = s.exit_code();
                EXPECT_EQ(s.terminal_left_behind(), "");
            }
            EXPECT_EQ(code, 1);
            ASSERT_GT(driver, 0);
            ASSERT_GT(stay, 0);
            EXPECT_TRUE(ends_soon(driver));
            EXPECT_TRUE(ends_soon(stay));
            for (pid_t left : {driver, stay})
                kill(left, SIGKILL);
        }
    }
}

// SIGKILL cannot be handled: the driver still dies with the program (the
// kernel's parent-death signal), while a program that left the driver's
// session is out of reach.
TEST(Endings, KilledTheProgramTakesTheDriverWithIt) {
    Lwsetup run;
    driver_that_stays(run);
    Options o = run.options("BBS");
    o.stdin_pipe = keys_to_the_test;
    pid_t driver = 0, stay = 0;
    PlainRun r = run_plain(o, WAIT_SECONDS, [&](pid_t pid) {
        driver = pid_in(run.tree, "DRIVER.PID");
        stay = pid_in(run.tree, "STAY.PID");
        kill(pid, SIGKILL);
    });
    EXPECT_FALSE(r.timed_out);
    ASSERT_GT(driver, 0);
    EXPECT_TRUE(ends_soon(driver));
    for (pid_t left : {driver, stay})
        kill(left, SIGKILL);
}

// A program the driver leaves behind in a session of its own outlives the
// driver, as a resident program would, but not the run: a completed run
// ends it too.
TEST(Endings, WhatTheDriverLeftGoesAtTheEndOfTheRun) {
    Lwsetup run;
    run.bbs_with_driver(false, true);
    run.tree.script("BBS/STAY", "trap '' HUP TERM\necho $$ > STAY.PID\nwhile :; do sleep 1; done\n");
    run.tree.script("BBS/EPPPDD.EXE", "setsid \"$PWD/STAY\" &\nwhile [ ! -s STAY.PID ]; do sleep 0.1; done\n"
                                      "echo $$ > DRIVER.PID\nexit 0\n");
    Options o = run.options("BBS");
    o.stdin_pipe = keys_to_the_test + "y\r";
    PlainRun r = run_plain(o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code(), 0) << r.out;
    pid_t stay = pid_in(run.tree, "STAY.PID");
    ASSERT_GT(stay, 0);
    EXPECT_TRUE(ends_soon(stay));
    kill(stay, SIGKILL);
}

// The PAP password typed, then SIGQUIT at the next question where core
// files are allowed: the run ends by that signal, and no core file holds
// the password, in the BBS directory or anywhere else in the tree.
TEST(Endings, SigquitWithCoreFilesAllowedLeavesNoCoreFile) {
    Lwsetup run;
    run.bbs_with_driver();
    Options o = run.options("BBS");
    o.core_files = true;
    Session &s = run.start(o);
    for (auto [prompt, answer] : {std::pair{"Communications Port", ""}, {"Port Speed", ""},
                                  {"User Name for PAP/CHAP", "bob"}, {"Password for PAP/CHAP", "Qx7pw2zk"}}) {
        ASSERT_TRUE(shows(s, prompt));
        s.type(std::string(answer) + "\r");
        ASSERT_TRUE(s.wait_gone(prompt));
    }
    ASSERT_TRUE(shows(s, "IP Address for DNS"));
    s.signal(SIGQUIT);
    ASSERT_TRUE(ends(s));
    EXPECT_EQ(s.exit_signal(), SIGQUIT) << s.describe_end();
    EXPECT_FALSE(s.core_dumped()) << s.describe_end();
    for (auto &e : std::filesystem::recursive_directory_iterator(run.tree.root))
        EXPECT_EQ(e.path().filename().string().rfind("core", 0), std::string::npos) << e.path();
}

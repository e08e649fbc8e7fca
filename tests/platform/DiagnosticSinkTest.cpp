#include "platform/DiagnosticSink.h"

#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace inkwarden {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A time, then the text exactly as the program printed it.
const std::regex STAMPED(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z ([\s\S]*))");

class DiagnosticSinkTest : public ::testing::Test {
protected:
    void SetUp() override { sink.SetEcho(false); }
    fs::path log() const { return temp.path() / "state/inkwarden/installer.log"; }

    test::TempDir temp;
    DiagnosticSink sink;
};

TEST_F(DiagnosticSinkTest, EveryLineReachesTheLogWithItsTimeAndItsTextUnchanged) {
    ASSERT_TRUE(sink.OpenLog(log().string()));
    struct stat folder {};
    ASSERT_EQ(::stat(log().parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    sink.Print("retry: %d\n", 3);
    sink.Print("download excetion\n");
    // Text in pieces (the probe's header lines) is stamped once per line.
    sink.Write("HTTP/1.1 200 OK\r\nContent-");
    sink.Write("Length: 5\r\n");
    const std::vector<std::string> lines = Lines(ReadAll(log()));
    const std::vector<std::string> expected = {"retry: 3", "download excetion", "HTTP/1.1 200 OK\r",
                                               "Content-Length: 5\r"};
    ASSERT_EQ(lines.size(), expected.size()) << ReadAll(log());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, STAMPED)) << lines[i];
        EXPECT_EQ(match[1], expected[i]);
    }
    struct stat file {};
    ASSERT_EQ(::stat(log().c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
}

TEST_F(DiagnosticSinkTest, TheLogKeepsItsLastLinesWithinItsLimit) {
    constexpr std::size_t LIMIT = 4096;
    ASSERT_TRUE(sink.OpenLog(log().string(), LIMIT));
    for (int i = 0; i < 1000; ++i) {
        sink.Print("line %d of the attempt\n", i);
        ASSERT_LE(fs::file_size(log()), LIMIT) << "after line " << i;
    }
    const std::vector<std::string> lines = Lines(ReadAll(log()));
    ASSERT_GT(lines.size(), 50u) << "a trim keeps most of the limit";
    // Whole lines only, the newest last, in order without a gap.
    int previous = -1;
    for (const std::string& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, STAMPED)) << line;
        int number = -1;
        ASSERT_EQ(std::sscanf(match[1].str().c_str(), "line %d of", &number), 1) << line;
        if (previous >= 0) {
            EXPECT_EQ(number, previous + 1);
        }
        previous = number;
    }
    EXPECT_EQ(previous, 999);
    EXPECT_FALSE(fs::exists(log().string() + ".tmp"));

    // A second program writing the same log follows the trimmed file rather than the old one.
    DiagnosticSink other;
    other.SetEcho(false);
    ASSERT_TRUE(other.OpenLog(log().string(), LIMIT));
    for (int i = 0; i < 200; ++i) {
        sink.Print("first %d\n", i);
        other.Print("second %d\n", i);
    }
    const std::string text = ReadAll(log());
    EXPECT_LE(text.size(), LIMIT);
    EXPECT_NE(text.find("first 199\n"), std::string::npos);
    EXPECT_NE(text.find("second 199\n"), std::string::npos);
}

TEST_F(DiagnosticSinkTest, CredentialsNeverReachTheLog) {
    ASSERT_TRUE(sink.OpenLog(log().string()));
    sink.Conceal("s3cret-pass");
    sink.Print("proxy lookup for %s failed: %s\n", "http://user:s3cret-pass@proxy.example:3128/",
               "refused");
    sink.Print("curl_easy_perform failed res: 7: connect to https://bob:hunter2@mirror.example\n");
    sink.Write("Proxy-Authorization: Basic dXNlcjpzM2NyZXQ=\r\n");
    sink.Print("the password s3cret-pass again\n");
    const std::string text = ReadAll(log());
    for (const char* secret : {"s3cret-pass", "hunter2", "bob", "dXNlcjpzM2NyZXQ="}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
    }
    EXPECT_NE(text.find("http://***@proxy.example:3128/"), std::string::npos) << text;
    EXPECT_NE(text.find("Proxy-Authorization: ***"), std::string::npos) << text;
}

TEST_F(DiagnosticSinkTest, ThreadsWriteWholeLinesAndStandardOutputGetsTheTextAsWritten) {
    ASSERT_TRUE(sink.OpenLog(log().string()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 100; ++i) {
                sink.Print("segment %d resumes at %d\n", t, i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::vector<std::string> lines = Lines(ReadAll(log()));
    EXPECT_EQ(lines.size(), 400u);
    for (const std::string& line : lines) {
        EXPECT_TRUE(std::regex_match(line, STAMPED)) << line;
    }

    // Standard output: the very text, no time, no redaction.
    DiagnosticSink echoing;
    testing::internal::CaptureStdout();
    echoing.Print("retry: %d\n", 5);
    echoing.Write("proxy http://a:b@c\n");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "retry: 5\nproxy http://a:b@c\n");
}

TEST(InstallerLogPathTest, TheStateFolderOfTheUserRootIncluded) {
    const char* saved_state = std::getenv("XDG_STATE_HOME");
    const char* saved_home = std::getenv("HOME");
    const std::string state = saved_state != nullptr ? saved_state : "";
    const std::string home = saved_home != nullptr ? saved_home : "";
    ::setenv("HOME", "/home/u", 1);
    ::setenv("XDG_STATE_HOME", "/srv/state/", 1);
    EXPECT_EQ(InstallerLogPath(), "/srv/state/inkwarden/installer.log");
    ::setenv("XDG_STATE_HOME", "relative", 1);
    EXPECT_EQ(InstallerLogPath(), "/home/u/.local/state/inkwarden/installer.log");
    saved_state != nullptr ? ::setenv("XDG_STATE_HOME", state.c_str(), 1)
                           : ::unsetenv("XDG_STATE_HOME");
    saved_home != nullptr ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

} // namespace
} // namespace inkwarden

#include "platform/DiagnosticSink.h"

#include "platform/FileWriter.h"
#include "platform/Paths.h"
#include "platform/PrivateFolder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace inkwarden {
namespace {

constexpr mode_t LOG_MODE = 0600;
constexpr const char* LOG_FOLDER = "inkwarden";
constexpr const char* LOG_NAME = "installer.log";
// A trim keeps this share of the limit, so that trims are rare.
constexpr std::size_t KEEP_NUMERATOR = 3;
constexpr std::size_t KEEP_DENOMINATOR = 4;
constexpr std::string_view URL_MARK = "://";
constexpr std::string_view AUTHORIZATION_MARK = "authorization:";

// Read too: a trim copies the file's last lines.
int OpenForAppend(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, LOG_MODE);
}

// "2026-12-09T18:40:01.123Z ": UTC, so that lines from several time zones sort.
std::string TimeStamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ ", static_cast<int>(millis));
    return text;
}

bool IsAuthorityEnd(char c) {
    return c == '/' || c == '?' || c == '#' || c == ' ' || c == '"' || c == '\'' || c == '\n' ||
           c == '\r' || c == '\t' || c == '>' || c == ')';
}

// "scheme://user:password@host" becomes "scheme://***@host".
void RedactUserInformation(std::string& text) {
    for (std::size_t mark = text.find(URL_MARK); mark != std::string::npos;
         mark = text.find(URL_MARK, mark + URL_MARK.size())) {
        const std::size_t start = mark + URL_MARK.size();
        std::size_t end = start;
        while (end < text.size() && !IsAuthorityEnd(text[end])) {
            ++end;
        }
        const std::size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
        if (at != std::string::npos && at >= start && at < end) {
            text.replace(start, at - start, DiagnosticSink::CONCEALED);
        }
    }
}

// "Authorization: Basic ..." and "Proxy-Authorization: ..." keep their name only.
void RedactAuthorization(std::string& text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t mark = lower.find(AUTHORIZATION_MARK);
    while (mark != std::string::npos) {
        const std::size_t start = mark + AUTHORIZATION_MARK.size();
        std::size_t end = text.find_first_of("\r\n", start);
        end = end == std::string::npos ? text.size() : end;
        text.replace(start, end - start, std::string(" ") + DiagnosticSink::CONCEALED);
        lower.replace(start, end - start, std::string(" ") + DiagnosticSink::CONCEALED);
        mark = lower.find(AUTHORIZATION_MARK, start);
    }
}

__attribute__((format(printf, 1, 0))) std::string FormatText(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

} // namespace

std::string InstallerLogPath() {
    const char* variable = std::getenv("XDG_STATE_HOME");
    std::string folder;
    if (variable != nullptr && variable[0] == '/') {
        folder = variable;
    } else {
        folder = HomeFolder();
        folder += folder.back() == '/' ? ".local/state" : "/.local/state";
    }
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder + "/" + LOG_FOLDER + "/" + LOG_NAME;
}

DiagnosticSink& DiagnosticSink::Shared() {
    // Never destroyed: lines may still come while other statics are torn down.
    static DiagnosticSink* sink = new DiagnosticSink();
    return *sink;
}

bool DiagnosticSink::OpenLog(const std::string& path, std::size_t limit) {
    const std::string folder = ParentPath(path);
    if (const int error = MakePrivateFolder(folder.empty() ? "/" : folder)) {
        errno = error;
        return false;
    }
    UniqueFd file(OpenForAppend(path));
    if (!file) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = path;
    limit_ = std::max<std::size_t>(limit, 1);
    file_ = std::move(file);
    line_start_ = true;
    return true;
}

void DiagnosticSink::CloseLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    file_.reset();
    path_.clear();
}

std::string DiagnosticSink::LogPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

void DiagnosticSink::SetEcho(bool echo) {
    std::lock_guard<std::mutex> lock(mutex_);
    echo_ = echo;
}

void DiagnosticSink::Conceal(const std::string& secret) {
    if (secret.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(secrets_.begin(), secrets_.end(), secret) == secrets_.end()) {
        secrets_.push_back(secret);
    }
}

void DiagnosticSink::Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    Write(text);
}

void DiagnosticSink::Write(std::string_view text) {
    if (text.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (echo_) {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    if (file_) {
        AppendToLog(Stamp(text));
    }
}

std::string DiagnosticSink::Redact(std::string_view text) const {
    std::string result(text);
    RedactUserInformation(result);
    RedactAuthorization(result);
    for (const std::string& secret : secrets_) {
        for (std::size_t at = result.find(secret); at != std::string::npos;
             at = result.find(secret, at + std::string_view(CONCEALED).size())) {
            result.replace(at, secret.size(), CONCEALED);
        }
    }
    return result;
}

std::string DiagnosticSink::Stamp(std::string_view text) {
    const std::string stamp = TimeStamp();
    const std::string clean = Redact(text);
    std::string stamped;
    stamped.reserve(clean.size() + stamp.size());
    for (const char c : clean) {
        if (line_start_) {
            stamped += stamp;
        }
        stamped += c;
        line_start_ = c == '\n';
    }
    return stamped;
}

void DiagnosticSink::AppendToLog(const std::string& text) {
    FollowRename();
    if (!file_) {
        return;
    }
    // Several installers may share the file: the check of its size, a trim and the append go
    // together.
    ::flock(file_.get(), LOCK_EX);
    struct stat info {};
    if (::fstat(file_.get(), &info) == 0 &&
        static_cast<std::size_t>(info.st_size) + text.size() > limit_) {
        TrimLog(text.size());
    }
    if (!file_) {
        return;
    }
    const std::string_view tail =
        text.size() > limit_ ? std::string_view(text).substr(text.size() - limit_) : text;
    [[maybe_unused]] const bool written = WriteAll(file_.get(), tail);
    ::flock(file_.get(), LOCK_UN);
}

void DiagnosticSink::TrimLog(std::size_t incoming) {
    const std::size_t keep_limit =
        std::min(limit_ * KEEP_NUMERATOR / KEEP_DENOMINATOR, limit_ - std::min(limit_, incoming));
    std::string kept;
    struct stat info {};
    if (keep_limit > 0 && ::fstat(file_.get(), &info) == 0) {
        const std::size_t size = static_cast<std::size_t>(info.st_size);
        const std::size_t keep = std::min(size, keep_limit);
        kept.resize(keep);
        const ssize_t got =
            ::pread(file_.get(), kept.data(), keep, static_cast<off_t>(size - keep));
        kept.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        // The kept part starts at a line.
        if (keep < size) {
            const std::size_t line = kept.find('\n');
            kept.erase(0, line == std::string::npos ? kept.size() : line + 1);
        }
    }
    // The shorter file replaces the old one whole, so that a reader never sees half of it.
    const std::string partial = path_ + ".tmp";
    ::unlink(partial.c_str());
    UniqueFd fresh(
        ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, LOG_MODE));
    if (fresh && WriteAll(fresh.get(), kept) && ::rename(partial.c_str(), path_.c_str()) == 0) {
        file_.reset(OpenForAppend(path_));
        if (file_) {
            ::flock(file_.get(), LOCK_EX);
        }
        return;
    }
    ::unlink(partial.c_str());
    // Without room for a copy the old lines go, rather than the file growing past its limit.
    if (::ftruncate(file_.get(), 0) != 0) {
        file_.reset();
    }
}

void DiagnosticSink::FollowRename() {
    struct stat named {};
    struct stat open {};
    if (!file_ || ::fstat(file_.get(), &open) != 0) {
        return;
    }
    if (::lstat(path_.c_str(), &named) != 0 || named.st_ino != open.st_ino ||
        named.st_dev != open.st_dev) {
        file_.reset(OpenForAppend(path_));
    }
}

void PrintDiagnostic(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    DiagnosticSink::Shared().Write(text);
}

} // namespace inkwarden

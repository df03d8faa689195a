// The save of the real lxconfig against real faults, as a user without
// privileges (root ignores permissions, so a run as root drops to nobody):
// read-only places, an unreadable file, a file-size limit, a full file
// system, links at the file and at the temporary name, kept permissions;
// SIGKILL at random moments of a save, which must leave the old or the new
// file, never anything else; and the save in company: another user watching
// the folder or planting a link, other processes saving at the same time,
// the leftovers of killed saves, folders that may not be listed or searched,
// a folder renamed while the program runs; another program's lock, waited
// for a bounded time; ACLs; links and names of other users.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "pty_session.h"

namespace terminal::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

const char* const DIALOG = "Running LXCONFIG for first time.";
const char* const MENU = "Configuration options";
const char* const SAVE_ERROR = "Error saving config file";
const char* const CREATION_ERROR = "Error creating new config file";
const char* const CHANGED = "was changed by";  // the question before saving over a change
const char* const TO_SAVE = "\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\r";  // the bar to "Save, then exit"
constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;
constexpr uid_t OTHER_USER = 65533;  // a second user without privileges

bool as_root() {
    return ::geteuid() == 0;
}

// The words before a command that run it as the user: as root, setpriv to
// nobody; else nothing.
std::vector<std::string> as_user() {
    if (!as_root()) return {};
    return {"/usr/bin/setpriv", "--reuid=" + std::to_string(NOBODY),
            "--regid=" + std::to_string(NOGROUP), "--clear-groups", "--"};
}

// 252 bytes whose checksum is wrong: the invalid-file dialog, then a save
// writes the defaults over it.
Bytes old_image() {
    return Bytes(252, 'x');
}

Bytes read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

void give_to_user(const fs::path& path) {
    if (as_root()) {
        ASSERT_EQ(::lchown(path.c_str(), NOBODY, NOGROUP), 0) << path;
    }
}

std::vector<std::string> names_in(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A scratch tree the user may enter, with a copy of the program the user may
// run wherever the build tree lies.
struct Scratch {
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "lxconfig-save-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        root = pattern;
        fs::permissions(root, fs::perms(0755));
        program = root / "lxconfig";
        fs::copy_file(LXCONFIG_PATH, program);
        fs::permissions(program, fs::perms(0755));
    }
    ~Scratch() {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(root, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(root, ignored);
    }
    // A directory of the user's own.
    fs::path directory(const std::string& name) {
        fs::path made = root / name;
        fs::create_directory(made);
        give_to_user(made);
        return made;
    }
    fs::path root;
    fs::path program;
};

// The program in a terminal of its own, as the user, with an optional
// file-size limit in bytes.
PtyOptions run_options(const Scratch& scratch, const fs::path& directory,
                       std::optional<long> file_size_limit = {}) {
    PtyOptions o;
    if (file_size_limit) {
        o.argv = {"/usr/bin/prlimit", "--fsize=" + std::to_string(*file_size_limit), "--"};
    }
    for (const std::string& word : as_user())
        o.argv.push_back(word);
    o.argv.push_back(scratch.program.string());
    o.directory = directory.string();
    return o;
}

// The same, started in the scratch root and sent to DIRECTORY with -C.
PtyOptions run_options_with_folder(const Scratch& scratch, const fs::path& directory) {
    PtyOptions o = run_options(scratch, directory);
    o.directory = scratch.root.string();
    o.argv.push_back("-C");
    o.argv.push_back(directory.string());
    return o;
}

int exit_code(std::optional<int> status) {
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// Past the dialog for the old file (Esc keeps it) to a save; the return code,
// with a key for the save-error notice should it show.
struct SaveRun {
    int return_code = -1;
    bool save_error_shown = false;
};

// After the keys of a save: either `notice` shows (true), or the program
// ends and the menu is gone.
bool notice_shown(PtySession& session, const char* notice) {
    session.wait_for(
        [&] {
            const std::string text = session.screen().text();
            return text.find(notice) != std::string::npos || text.find(MENU) == std::string::npos;
        },
        5000);
    return session.screen().text().find(notice) != std::string::npos;
}

bool wait_until_gone(PtySession& session, const char* text) {
    return session.wait_for([&] { return session.screen().text().find(text) == std::string::npos; },
                            5000);
}

SaveRun save_defaults_over_old_file(PtySession& session) {
    SaveRun run;
    EXPECT_TRUE(session.wait_for_text(DIALOG)) << session.screen().text();
    session.send("\x1b");
    EXPECT_TRUE(session.wait_for_text(MENU)) << session.screen().text();
    session.send(TO_SAVE);
    if (notice_shown(session, SAVE_ERROR)) {
        run.save_error_shown = true;
        session.send(" ");
    }
    run.return_code = exit_code(session.wait_exit());
    return run;
}

// What a save writes over the old file when nothing goes wrong.
Bytes defaults_saved(Scratch& scratch) {
    fs::path directory = scratch.directory("reference");
    write_bytes(directory / "LEXIMOR.CFG", old_image());
    give_to_user(directory / "LEXIMOR.CFG");
    PtySession session(run_options(scratch, directory));
    EXPECT_EQ(save_defaults_over_old_file(session).return_code, 0);
    Bytes saved = read_bytes(directory / "LEXIMOR.CFG");
    EXPECT_EQ(saved.size(), 252u);
    EXPECT_NE(saved, old_image());
    return saved;
}

TEST(RealFaults, AFailedSaveLeavesTheFileAsItWasAndSaysSo) {
    Scratch scratch;
    struct Case {
        const char* fault;
        std::function<void(const fs::path&)> arrange;
        std::optional<long> file_size_limit;
    };
    const std::vector<Case> cases = {
        {"read-only directory", [](const fs::path& d) { fs::permissions(d, fs::perms(0555)); }, {}},
        {"read-only file",
         [](const fs::path& d) { fs::permissions(d / "LEXIMOR.CFG", fs::perms(0444)); },
         {}},
        {"no file may grow (ulimit -f 0)", [](const fs::path&) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        fs::path directory = scratch.directory("fault" + std::to_string(&c - cases.data()));
        write_bytes(directory / "LEXIMOR.CFG", old_image());
        give_to_user(directory / "LEXIMOR.CFG");
        c.arrange(directory);
        PtySession session(run_options(scratch, directory, c.file_size_limit));
        SaveRun run = save_defaults_over_old_file(session);
        EXPECT_TRUE(run.save_error_shown) << session.screen().text();
        EXPECT_EQ(run.return_code, 1);
        EXPECT_EQ(read_bytes(directory / "LEXIMOR.CFG"), old_image());
        EXPECT_EQ(names_in(directory), std::vector<std::string>{"LEXIMOR.CFG"});
    }
}

// Why the kernel refuses this process a user namespace with a mount namespace
// in it, or empty where it grants one. It refuses in a chroot (a build
// daemon's kind of root) and where unprivileged namespaces are switched off.
std::string user_namespace_refusal() {
    const pid_t child = ::fork();
    if (child == 0) _exit(::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 ? 0 : errno);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return std::string("the probe could not run: ") + std::strerror(errno);
    }
    if (WEXITSTATUS(status) == 0) return "";
    return std::strerror(WEXITSTATUS(status));
}

// A tmpfs of 16 KiB whose every block is taken, mounted in a mount namespace
// of the program's own (a user namespace lets any user mount one there); what
// the program left is copied out before the namespace goes.
TEST(RealFaults, AFullFileSystemFailsTheSave) {
    if (const std::string refusal = user_namespace_refusal(); !refusal.empty()) {
        GTEST_SKIP() << "the kernel refuses a user namespace here (" << refusal
                     << "), so no tmpfs can be mounted for the full file system";
    }
    Scratch scratch;
    // The test's own, not the user's: the namespace maps the test's user alone.
    const fs::path directory = scratch.root / "full";
    const fs::path out = scratch.root / "full-out";
    fs::create_directory(directory);
    fs::create_directory(out);
    write_bytes(out / "old", old_image());
    const char* const script = R"(set -e
        mount -t tmpfs -o size=16k,mode=0755 lxconfig "$1"
        cp "$3/old" "$1/LEXIMOR.CFG"
        dd if=/dev/zero of="$1/filler" bs=512 2>/dev/null || true
        cd "$1"
        set +e
        "$2"
        code=$?
        ls -A "$1" >"$3/names"
        cat "$1/LEXIMOR.CFG" >"$3/after"
        stat -c %s "$1/filler" >"$3/filler-size"
        exit $code)";
    PtyOptions options;
    options.argv = {"/usr/bin/unshare",
                    "--map-root-user",
                    "--mount",
                    "--",
                    "/bin/sh",
                    "-c",
                    script,
                    "sh",
                    directory.string(),
                    scratch.program.string(),
                    out.string()};
    PtySession session(options);
    SaveRun run = save_defaults_over_old_file(session);
    EXPECT_TRUE(run.save_error_shown) << session.screen().text();
    EXPECT_EQ(run.return_code, 1);
    EXPECT_EQ(read_bytes(out / "after"), old_image());
    const Bytes names = read_bytes(out / "names");
    EXPECT_EQ(std::string(names.begin(), names.end()), "LEXIMOR.CFG\nfiller\n");
    std::ifstream filler_size(out / "filler-size");
    uintmax_t size = 0;
    ASSERT_TRUE(filler_size >> size);
    EXPECT_GT(size, 0u);
    EXPECT_LT(size, 16u * 1024);
}

TEST(RealFaults, AFileThatCannotBeReadIsNeverTruncated) {
    Scratch scratch;
    fs::path directory = scratch.directory("unreadable");
    write_bytes(directory / "LEXIMOR.CFG", old_image());
    give_to_user(directory / "LEXIMOR.CFG");
    fs::permissions(directory / "LEXIMOR.CFG", fs::perms(0200));
    PtySession session(run_options(scratch, directory));
    ASSERT_TRUE(session.wait_for_text(DIALOG)) << session.screen().text();
    session.send("\r");
    EXPECT_TRUE(session.wait_for_text(CREATION_ERROR)) << session.screen().text();
    session.send("\r");
    EXPECT_EQ(exit_code(session.wait_exit()), 1);
    // Readable again for the test itself, which may be the file's owner.
    EXPECT_EQ(fs::status(directory / "LEXIMOR.CFG").permissions(), fs::perms(0200));
    fs::permissions(directory / "LEXIMOR.CFG", fs::perms(0600));
    EXPECT_EQ(read_bytes(directory / "LEXIMOR.CFG"), old_image());
}

TEST(RealFaults, ASaveKeepsTheFilesPermissionsNamesAndLinks) {
    Scratch scratch;
    const Bytes saved = defaults_saved(scratch);
    const Bytes outsiders = {'k', 'e', 'e', 'p'};
    struct Case {
        const char* situation;
        // Makes LEXIMOR.CFG (holding the old image) and whatever stands beside it.
        std::function<void(const fs::path&)> arrange;
        std::function<void(const fs::path&)> check;
    };
    const std::vector<Case> cases = {
        {"a 0600 file",
         [](const fs::path& d) { fs::permissions(d / "LEXIMOR.CFG", fs::perms(0600)); },
         [](const fs::path& d) {
             EXPECT_EQ(fs::status(d / "LEXIMOR.CFG").permissions(), fs::perms(0600));
         }},
        {"a second hard link",
         [](const fs::path& d) { fs::create_hard_link(d / "LEXIMOR.CFG", d / "second.cfg"); },
         [&](const fs::path& d) {
             EXPECT_EQ(read_bytes(d / "second.cfg"), saved);
             EXPECT_TRUE(fs::equivalent(d / "LEXIMOR.CFG", d / "second.cfg"));
             EXPECT_EQ(fs::hard_link_count(d / "LEXIMOR.CFG"), 2u);
         }},
        {"a symbolic link to a file elsewhere",
         [](const fs::path& d) {
             fs::create_directory(d / "real");
             give_to_user(d / "real");
             fs::rename(d / "LEXIMOR.CFG", d / "real" / "target.cfg");
             fs::create_symlink("real/target.cfg", d / "LEXIMOR.CFG");
             give_to_user(d / "LEXIMOR.CFG");
         },
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "LEXIMOR.CFG"));
             EXPECT_EQ(fs::read_symlink(d / "LEXIMOR.CFG"), "real/target.cfg");
             EXPECT_EQ(read_bytes(d / "real" / "target.cfg"), saved);
             EXPECT_EQ(names_in(d / "real"), std::vector<std::string>{"target.cfg"});
         }},
        {"the temporary names taken by links to an outside file",
         [&](const fs::path& d) {
             write_bytes(d / "outside", outsiders);
             give_to_user(d / "outside");
             fs::create_hard_link(d / "outside", d / "LEXIMOR.$$$");
             fs::create_symlink("outside", d / "LEXIMOR.$01");
             fs::create_hard_link(d / "LEXIMOR.CFG", d / "LEXIMOR.$02");
         },
         [&](const fs::path& d) {
             EXPECT_EQ(read_bytes(d / "outside"), outsiders);
             EXPECT_EQ(read_bytes(d / "LEXIMOR.$$$"), outsiders);
             EXPECT_TRUE(fs::is_symlink(d / "LEXIMOR.$01"));
             EXPECT_FALSE(fs::exists(d / "LEXIMOR.$03"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        fs::path directory = scratch.directory("keep" + std::to_string(&c - cases.data()));
        write_bytes(directory / "LEXIMOR.CFG", old_image());
        give_to_user(directory / "LEXIMOR.CFG");
        c.arrange(directory);
        PtySession session(run_options(scratch, directory));
        SaveRun run = save_defaults_over_old_file(session);
        EXPECT_FALSE(run.save_error_shown) << session.screen().text();
        EXPECT_EQ(run.return_code, 0);
        EXPECT_EQ(read_bytes(directory / "LEXIMOR.CFG"), saved);
        c.check(directory);
    }
}

TEST(CrashConsistency, SigkillAtAnyMomentOfASaveLeavesTheOldOrTheNewFile) {
    Scratch scratch;
    const Bytes saved = defaults_saved(scratch);
    fs::path directory = scratch.directory("crash");

    // How long it takes from the key to the new file in place: the kills are
    // spread over twice that, so some land before, inside and after the save.
    int64_t save_ns = 0;
    // The old file in place, the program at the main menu, the keys of the
    // save sent.
    auto start_saving = [&](PtySession& session) {
        ASSERT_TRUE(session.wait_for_text(DIALOG));
        session.send("\x1b");
        ASSERT_TRUE(session.wait_for_text(MENU));
        session.send(TO_SAVE);
    };
    auto old_file_in_place = [&] {
        write_bytes(directory / "LEXIMOR.CFG", old_image());
        give_to_user(directory / "LEXIMOR.CFG");
    };
    for (int i = 0; i < 3; ++i) {
        old_file_in_place();
        PtySession session(run_options(scratch, directory));
        ASSERT_NO_FATAL_FAILURE(start_saving(session));
        const int64_t sent = now_ns();
        while (read_bytes(directory / "LEXIMOR.CFG") != saved) {
            ASSERT_LT(now_ns() - sent, 5'000'000'000) << "the save never came";
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        save_ns = std::max(save_ns, now_ns() - sent);
        ASSERT_EQ(exit_code(session.wait_exit()), 0);
    }

    constexpr int RUNS = 300;
    constexpr int64_t TIME_BOUND_NS = 120'000'000'000;
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int64_t> delay_ns(0, 2 * save_ns);
    int old_kept = 0, new_kept = 0, temporary_left = 0;
    const int64_t started = now_ns();
    for (int run = 0; run < RUNS; ++run) {
        ASSERT_LT(now_ns() - started, TIME_BOUND_NS) << "after " << run << " runs";
        for (const std::string& name : names_in(directory))
            fs::remove(directory / name);
        old_file_in_place();
        {
            PtySession session(run_options(scratch, directory));
            ASSERT_NO_FATAL_FAILURE(start_saving(session));
            std::this_thread::sleep_for(std::chrono::nanoseconds(delay_ns(random)));
            session.signal(SIGKILL);
            session.wait_exit();
        }
        const Bytes file = read_bytes(directory / "LEXIMOR.CFG");
        ASSERT_TRUE(file == old_image() || file == saved)
            << "run " << run << ": " << file.size() << " bytes, neither old nor new";
        (file == saved ? new_kept : old_kept)++;
        if (names_in(directory).size() > 1) ++temporary_left;
    }
    const double seconds = static_cast<double>(now_ns() - started) / 1e9;
    std::printf(
        "%d SIGKILLs in %.1f s (save %.2f ms): old file %d, new file %d, "
        "temporary file left %d\n",
        RUNS, seconds, static_cast<double>(save_ns) / 1e6, old_kept, new_kept, temporary_left);
    EXPECT_GT(old_kept, 0) << "no kill came before the file was replaced";
    EXPECT_GT(new_kept, 0) << "no kill came after the file was replaced";
}

// ---- in company -------------------------------------------------------------

// lxconfig -C DIRECTORY ARGUMENTS... without the screen, as the user:
// started, not waited for.
struct Command {
    pid_t pid = -1;
    int output = -1;  // its standard output and error
};

// Any command line, started, not waited for.
Command start_words(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::dup2(pipe_fds[1], STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    return Command{pid, pipe_fds[0]};
}

Command start_command(const Scratch& scratch, const fs::path& directory,
                      const std::vector<std::string>& arguments) {
    std::vector<std::string> words = as_user();
    words.push_back(scratch.program.string());
    words.push_back("-C");
    words.push_back(directory.string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    return start_words(std::move(words));
}

struct Finished {
    int code = -1;
    std::string output;
};

Finished finish(const Command& command) {
    Finished finished;
    char block[4096];
    ssize_t got = 0;
    while ((got = ::read(command.output, block, sizeof block)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        finished.output.append(block, static_cast<size_t>(got));
    }
    ::close(command.output);
    int status = 0;
    ::waitpid(command.pid, &status, 0);
    finished.code = exit_code(status);
    return finished;
}

Finished run_command(const Scratch& scratch, const fs::path& directory,
                     const std::vector<std::string>& arguments) {
    return finish(start_command(scratch, directory, arguments));
}

// The value --show gives a setting, or empty.
std::string shown(const std::string& show_output, const std::string& setting) {
    std::istringstream lines(show_output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(setting + " = ")) return line.substr(setting.size() + 3);
    }
    return {};
}

// Work done in a process of its own beside the test (no thread in the
// test's process, which forks): `work` runs until `stopped()` holds, counts
// what it saw in three numbers, and the test gets them from stop().
class Background {
public:
    using Counts = std::array<long, 3>;
    using Work = std::function<Counts(const std::function<bool()>& stopped)>;

    explicit Background(const Work& work) {
        int stop[2];
        int result[2];
        if (::pipe(stop) != 0 || ::pipe(result) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(stop[1]);
            ::close(result[0]);
            ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
            const auto stopped = [&] {
                char byte = 0;
                return !(::read(stop[0], &byte, 1) < 0 && errno == EAGAIN);
            };
            const Counts counts = work(stopped);
            [[maybe_unused]] ssize_t ignored = ::write(result[1], counts.data(), sizeof counts);
            ::_exit(0);
        }
        ::close(stop[0]);
        ::close(result[1]);
        stop_ = stop[1];
        result_ = result[0];
    }
    ~Background() {
        if (pid_ > 0) stop();
    }
    // nullopt: the work ended without a word (it could not start).
    std::optional<Counts> stop() {
        ::close(stop_);
        Counts counts{};
        const bool told = ::read(result_, counts.data(), sizeof counts) == sizeof counts;
        ::close(result_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        if (!told) return std::nullopt;
        return counts;
    }

private:
    pid_t pid_ = -1;
    int stop_ = -1;
    int result_ = -1;
};

// A second user (or, without root, the same user) looking at every file of
// a folder as often as it can while saves go on: as another user it opens
// and reads each one; as the same user it tells a file that others could
// read by its permission bits.  Counts: passes over the folder, files found
// open to others.
Background::Counts watch(const fs::path& directory, const std::function<bool()>& stopped) {
    const bool other = as_root();
    if (other &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(OTHER_USER, OTHER_USER, OTHER_USER) != 0 ||
         ::setresuid(OTHER_USER, OTHER_USER, OTHER_USER) != 0)) {
        ::_exit(2);
    }
    Background::Counts counts{};
    while (!stopped()) {
        if (DIR* listing = ::opendir(directory.c_str())) {
            while (const dirent* entry = ::readdir(listing)) {
                if (entry->d_name[0] == '.') continue;
                if (other) {
                    const int fd = ::openat(::dirfd(listing), entry->d_name,
                                            O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
                    char bytes[252];
                    if (fd >= 0 && ::read(fd, bytes, sizeof bytes) > 0) ++counts[1];
                    if (fd >= 0) ::close(fd);
                } else {
                    struct stat status {};
                    if (::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) ==
                            0 &&
                        S_ISREG(status.st_mode) && (status.st_mode & 0077) != 0) {
                        ++counts[1];
                    }
                }
            }
            ::closedir(listing);
        }
        ++counts[0];
    }
    return counts;
}

// The ACL as getfacl prints it (numeric, no header), or nullopt where the
// file system keeps none.
std::optional<std::string> acl_text(const fs::path& path) {
    const std::string command = "/usr/bin/getfacl -cpn '" + path.string() + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string text;
    char block[512];
    while (const size_t got = std::fread(block, 1, sizeof block, pipe))
        text.append(block, got);
    return ::pclose(pipe) == 0 ? std::optional(text) : std::nullopt;
}

bool set_acl(const std::string& options, const fs::path& path) {
    return std::system(
               ("/usr/bin/setfacl " + options + " '" + path.string() + "' 2>/dev/null").c_str()) ==
           0;
}

TEST(OtherUsers, ASecretFileIsNeverOpenToAnotherUserDuringASave) {
    Scratch scratch;
    const Bytes saved = defaults_saved(scratch);
    fs::path directory = scratch.directory("secret");  // others may list it
    write_bytes(directory / "LEXIMOR.CFG", saved);
    give_to_user(directory / "LEXIMOR.CFG");
    fs::permissions(directory / "LEXIMOR.CFG", fs::perms(0600));
    // A default ACL would give the watcher every file made in the folder,
    // the temporary ones included, were they not made private.
    const bool inherits = set_acl("-d -m u:" + std::to_string(OTHER_USER) + ":r", directory);
    std::printf("the folder %s a default ACL for the watcher\n", inherits ? "has" : "cannot have");
    const mode_t mask = ::umask(022);  // new files readable by all, as usual
    Background watcher([&](const auto& stopped) { return watch(directory, stopped); });
    for (int run = 0; run < 6; ++run) {
        PtySession session(run_options(scratch, directory));
        ASSERT_TRUE(session.wait_for_text(MENU)) << session.screen().text();
        session.send(TO_SAVE);
        EXPECT_EQ(exit_code(session.wait_exit()), 0);
    }
    for (int run = 0; run < 30; ++run) {
        const std::string style(1, "ABC"[run % 3]);
        EXPECT_EQ(run_command(scratch, directory, {"--set", "color-style=" + style}).code, 0);
    }
    const auto seen = watcher.stop();
    ::umask(mask);
    ASSERT_TRUE(seen) << "the watcher could not become the other user";
    std::printf("the watcher looked at the folder %ld times\n", (*seen)[0]);
    EXPECT_EQ((*seen)[1], 0) << "a file of the save could be read by another user";
    EXPECT_GT((*seen)[0], 100);
    EXPECT_EQ(fs::status(directory / "LEXIMOR.CFG").permissions(), fs::perms(0600));
    if (inherits) {
        const std::optional<std::string> acl = acl_text(directory / "LEXIMOR.CFG");
        EXPECT_EQ(acl, "user::rw-\ngroup::---\nother::---\n\n") << "the inherited entries stay";
    }
    EXPECT_EQ(names_in(directory), std::vector<std::string>{"LEXIMOR.CFG"});
}

TEST(OtherUsers, ALinkPlantedInAStickyFolderIsNotFollowed) {
    if (!as_root()) GTEST_SKIP() << "a second user and a folder owned by another need root";
    Scratch scratch;
    const fs::path shared = scratch.root / "shared";  // as /tmp: root's, sticky, open to all
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(01777));
    const fs::path home = scratch.directory("home");
    const Bytes notes = {'m', 'y', ' ', 'n', 'o', 't', 'e', 's'};
    struct Case {
        const char* planter;
        uid_t owner;
        bool followed;
    };
    for (const Case c : {Case{"another user", OTHER_USER, false}, Case{"the user", NOBODY, true},
                         Case{"the folder's owner", 0, true}}) {
        SCOPED_TRACE(c.planter);
        write_bytes(home / "notes.txt", notes);
        give_to_user(home / "notes.txt");
        fs::remove(shared / "LEXIMOR.CFG");
        fs::create_symlink(home / "notes.txt", shared / "LEXIMOR.CFG");
        ASSERT_EQ(::lchown((shared / "LEXIMOR.CFG").c_str(), c.owner, c.owner), 0);

        const Finished set = run_command(scratch, shared, {"--set", "--create", "color-style=B"});
        EXPECT_EQ(set.code, c.followed ? 0 : 1) << set.output;
        EXPECT_TRUE(fs::is_symlink(shared / "LEXIMOR.CFG"));
        if (c.followed) {
            EXPECT_EQ(fs::file_size(home / "notes.txt"), 252u);
            continue;
        }
        EXPECT_EQ(read_bytes(home / "notes.txt"), notes);
        // The full-screen program cannot open it either; Enter makes nothing.
        PtySession session(run_options(scratch, shared));
        ASSERT_TRUE(session.wait_for_text(DIALOG)) << session.screen().text();
        session.send("\r");
        EXPECT_TRUE(session.wait_for_text(CREATION_ERROR)) << session.screen().text();
        session.send("\r");
        EXPECT_EQ(exit_code(session.wait_exit()), 1);
        EXPECT_EQ(read_bytes(home / "notes.txt"), notes);
        EXPECT_EQ(names_in(shared), std::vector<std::string>{"LEXIMOR.CFG"});
    }
}

// Nine settings, one --set each; round r gives each a value of its own.
std::vector<std::pair<std::string, std::string>> round_settings(int r) {
    const std::string n = std::to_string(r % 9 + 1);
    return {
        {"color-style", std::string(1, "ABC"[r % 3])},  {"word-processor", std::to_string(r % 13)},
        {"primary.word-definition", "Alt-F" + n},       {"primary.phrase-capture", "Alt-" + n},
        {"primary.options-menu", "Ctrl-F" + n},         {"alternate.word-definition", "Ctrl-F" + n},
        {"alternate.phrase-capture", "Alt-" + n},       {"alternate.options-menu", "Alt-F" + n},
        {"directory", "C:\\ROUND" + std::to_string(r)},
    };
}

TEST(Writers, ParallelSetsOfDifferentSettingsAllLand) {
    Scratch scratch;
    // How --show names each word processor.
    std::vector<std::string> word_processors;
    const fs::path names = scratch.directory("names");
    for (int index = 0; index < 13; ++index) {
        ASSERT_EQ(run_command(scratch, names,
                              {"--set", "--create", "word-processor=" + std::to_string(index)})
                      .code,
                  0);
        word_processors.push_back(
            shown(run_command(scratch, names, {"--show"}).output, "word-processor"));
    }
    struct Case {
        const char* file;
        int rounds;
        bool second_name;
    };
    for (const Case c : {Case{"one name", 30, false}, Case{"two hard links", 10, true}}) {
        SCOPED_TRACE(c.file);
        const fs::path directory = scratch.directory(c.second_name ? "linked" : "single");
        ASSERT_EQ(run_command(scratch, directory, {"--set", "--create"}).code, 0);
        if (c.second_name) fs::create_hard_link(directory / "LEXIMOR.CFG", directory / "OTHER.CFG");
        int missing = 0;
        for (int r = 0; r < c.rounds; ++r) {
            std::vector<Command> commands;
            for (const auto& [name, value] : round_settings(r))
                commands.push_back(
                    start_command(scratch, directory, {"--set", name + "=" + value}));
            for (const Command& command : commands) {
                const Finished finished = finish(command);
                EXPECT_EQ(finished.code, 0) << "round " << r << ": " << finished.output;
            }
            const std::string show = run_command(scratch, directory, {"--show"}).output;
            for (const auto& [name, value] : round_settings(r)) {
                std::string expected = value;
                if (name == "word-processor") expected = word_processors[std::stoul(value)];
                if (name == "directory") expected += "\\";
                const std::string found = shown(show, name);
                const bool present =
                    name == "color-style" ? found.starts_with(expected + ":") : found == expected;
                if (!present) ++missing;
                EXPECT_TRUE(present) << "round " << r << ": " << name << " = " << found;
            }
        }
        std::printf("%s: %d rounds of 9 --set, %d changes missing\n", c.file, c.rounds, missing);
        if (c.second_name) {
            EXPECT_TRUE(fs::equivalent(directory / "LEXIMOR.CFG", directory / "OTHER.CFG"));
        }
        std::vector<std::string> expected_names = {"LEXIMOR.CFG"};
        if (c.second_name) expected_names.push_back("OTHER.CFG");
        EXPECT_EQ(names_in(directory), expected_names);
    }
}

TEST(Writers, AFullScreenSaveAsksBeforeSavingOverAChangeMadeMeanwhile) {
    Scratch scratch;
    const Bytes saved = defaults_saved(scratch);
    const fs::path directory = scratch.directory("changed");
    write_bytes(directory / "LEXIMOR.CFG", saved);
    give_to_user(directory / "LEXIMOR.CFG");
    PtySession session(run_options(scratch, directory));
    ASSERT_TRUE(session.wait_for_text(MENU)) << session.screen().text();
    ASSERT_EQ(run_command(scratch, directory, {"--set", "color-style=B"}).code, 0);
    const Bytes changed = read_bytes(directory / "LEXIMOR.CFG");
    ASSERT_NE(changed, saved);

    session.send(TO_SAVE);
    ASSERT_TRUE(session.wait_for_text(CHANGED)) << session.screen().text();
    session.send("\x1b");  // back to the main menu, nothing written
    ASSERT_TRUE(wait_until_gone(session, CHANGED));
    EXPECT_EQ(read_bytes(directory / "LEXIMOR.CFG"), changed);
    EXPECT_TRUE(session.screen().text().find(MENU) != std::string::npos);

    session.send("\r");  // the bar is still on "Save, then exit": asked again
    ASSERT_TRUE(session.wait_for_text(CHANGED)) << session.screen().text();
    session.send("\r");  // save over it
    EXPECT_EQ(exit_code(session.wait_exit()), 0);
    EXPECT_EQ(read_bytes(directory / "LEXIMOR.CFG"), saved);
    EXPECT_EQ(names_in(directory), std::vector<std::string>{"LEXIMOR.CFG"});
}

TEST(Writers, ASetLoopAgainstFullScreenSavesIsNeverSilentlyUndone) {
    // Right after each --set its value must be in the file: a full-screen
    // save that read the file before it asks instead of saving over it (and
    // is told Esc here, so it never does).
    Scratch scratch;
    const Bytes saved = defaults_saved(scratch);
    const fs::path directory = scratch.directory("loop");
    write_bytes(directory / "LEXIMOR.CFG", saved);
    give_to_user(directory / "LEXIMOR.CFG");
    // Counts: --set done, failed, undone by the time --show looked.
    Background loop([&](const auto& stopped) {
        Background::Counts counts{};
        for (int i = 0; !stopped(); ++i) {
            const std::string style(1, "ABC"[i % 3]);
            if (run_command(scratch, directory, {"--set", "color-style=" + style}).code != 0) {
                ++counts[1];
                continue;
            }
            ++counts[0];
            const std::string now =
                shown(run_command(scratch, directory, {"--show"}).output, "color-style");
            if (!now.starts_with(style + ":")) ++counts[2];
        }
        return counts;
    });
    int asked = 0, saved_runs = 0;
    for (int run = 0; run < 15; ++run) {
        PtySession session(run_options(scratch, directory));
        ASSERT_TRUE(session.wait_for_text(MENU)) << session.screen().text();
        session.send(TO_SAVE);
        if (notice_shown(session, CHANGED)) {
            ++asked;
            session.send("\x1b");
            ASSERT_TRUE(wait_until_gone(session, CHANGED));
            session.send("\x1b[B\r");  // Quit, (do not save)
        } else {
            ++saved_runs;
        }
        EXPECT_EQ(exit_code(session.wait_exit()), 0);
    }
    const auto sets = loop.stop();
    ASSERT_TRUE(sets);
    std::printf("%ld --set, %d full-screen saves, %d asked first\n", (*sets)[0], saved_runs, asked);
    EXPECT_EQ((*sets)[1], 0) << "a --set failed";
    EXPECT_EQ((*sets)[2], 0) << "a full-screen save silently undid a --set";
    EXPECT_GT((*sets)[0], 0);
}

// How long one --set over the file in `directory` takes, for the moments
// to kill one at: the longest of three pairs (B, then back to A), halved.
void time_one_set(const Scratch& scratch, const fs::path& directory, int64_t* set_ns) {
    *set_ns = 0;
    for (int i = 0; i < 3; ++i) {
        const int64_t started = now_ns();
        ASSERT_EQ(run_command(scratch, directory, {"--set", "color-style=B"}).code, 0);
        ASSERT_EQ(run_command(scratch, directory, {"--set", "color-style=A"}).code, 0);
        *set_ns = std::max(*set_ns, (now_ns() - started) / 2);
    }
}

// Starts the `i`th --set of a series (the colour style A, B, A, ...) and
// kills it after `delay`, wherever the save then stands.
void kill_a_set_after(const Scratch& scratch, const fs::path& directory, int i,
                      std::chrono::nanoseconds delay) {
    const Command command =
        start_command(scratch, directory, {"--set", std::string("color-style=") + "AB"[i % 2]});
    std::this_thread::sleep_for(delay);
    ::kill(command.pid, SIGKILL);
    finish(command);
}

TEST(Leftovers, AThousandKilledSavesThenASave) {
    Scratch scratch;
    const fs::path directory = scratch.directory("killed");
    ASSERT_EQ(run_command(scratch, directory, {"--set", "--create"}).code, 0);
    int64_t save_ns = 0;
    ASSERT_NO_FATAL_FAILURE(time_one_set(scratch, directory, &save_ns));
    constexpr int KILLS = 1000;
    std::mt19937 random(20261225);
    std::uniform_int_distribution<int64_t> delay_ns(0, save_ns);
    const int64_t started = now_ns();
    for (int i = 0; i < KILLS; ++i) {
        ASSERT_LT(now_ns() - started, 180'000'000'000) << "after " << i << " kills";
        kill_a_set_after(scratch, directory, i, std::chrono::nanoseconds(delay_ns(random)));
    }
    int leftovers = 0;
    for (const std::string& name : names_in(directory)) {
        if (name == "LEXIMOR.CFG") continue;
        ++leftovers;
        EXPECT_EQ(fs::status(directory / name).permissions() & fs::perms(0077), fs::perms::none)
            << name << " is open to others";
    }
    EXPECT_EQ(run_command(scratch, directory, {"--check"}).code, 0);
    // The rest of the series taken as killed saves leave it: every name held.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char extension[4] = {'$', '$', '$', 0};
        if (attempt > 0) std::snprintf(extension, sizeof extension, "$%02d", attempt);
        const fs::path leftover = directory / ("LEXIMOR." + std::string(extension));
        if (fs::exists(leftover)) continue;
        write_bytes(leftover, Bytes(252, 'k'));
        give_to_user(leftover);
        fs::permissions(leftover, fs::perms(0600));
    }
    std::printf("%d SIGKILLs in %.1f s (save %.2f ms): %d temporary files left\n", KILLS,
                static_cast<double>(now_ns() - started) / 1e9, static_cast<double>(save_ns) / 1e6,
                leftovers);
    // A style none of the killed saves wrote: this one must save.
    const Finished set = run_command(scratch, directory, {"--set", "color-style=C"});
    EXPECT_EQ(set.code, 0) << set.output;
    EXPECT_EQ(names_in(directory), std::vector<std::string>{"LEXIMOR.CFG"});
    EXPECT_TRUE(
        shown(run_command(scratch, directory, {"--show"}).output, "color-style").starts_with("C:"));
}

TEST(Folders, AFolderThatMayBeSearchedButNotListedStillSaves) {
    Scratch scratch;
    const Bytes saved = defaults_saved(scratch);
    const fs::path directory = scratch.directory("unlisted");
    write_bytes(directory / "LEXIMOR.CFG", old_image());
    give_to_user(directory / "LEXIMOR.CFG");
    fs::permissions(directory, fs::perms(0311));
    {
        PtySession session(run_options(scratch, directory));
        const SaveRun run = save_defaults_over_old_file(session);
        EXPECT_FALSE(run.save_error_shown) << session.screen().text();
        EXPECT_EQ(run.return_code, 0);
    }
    const Finished set = run_command(scratch, directory, {"--set", "color-style=B"});
    EXPECT_EQ(set.code, 0) << set.output;
    EXPECT_TRUE(
        shown(run_command(scratch, directory, {"--show"}).output, "color-style").starts_with("B:"));
    fs::permissions(directory, fs::perms(0755));
    EXPECT_EQ(names_in(directory), std::vector<std::string>{"LEXIMOR.CFG"});
}

TEST(Folders, AFolderThatMayNotBeSearchedIsNotCalledEmpty) {
    Scratch scratch;
    const fs::path directory = scratch.directory("closed");
    write_bytes(directory / "LEXIMOR.CFG", old_image());
    give_to_user(directory / "LEXIMOR.CFG");
    fs::permissions(directory, fs::perms(0600));
    const Finished show = run_command(scratch, directory, {"--show"});
    EXPECT_EQ(show.code, 77);  // access denied
    EXPECT_NE(show.output.find("LEXIMOR.CFG: cannot be opened (access denied"), std::string::npos)
        << show.output;
    const Finished set = run_command(scratch, directory, {"--set", "--create", "color-style=B"});
    EXPECT_EQ(set.code, 1) << set.output;
    // The full-screen program: Enter cannot make the file, and says so.
    PtyOptions options = run_options_with_folder(scratch, directory);
    PtySession session(options);
    ASSERT_TRUE(session.wait_for_text(DIALOG)) << session.screen().text();
    session.send("\r");
    EXPECT_TRUE(session.wait_for_text(CREATION_ERROR)) << session.screen().text();
    session.send("\r");
    EXPECT_EQ(exit_code(session.wait_exit()), 1);
    fs::permissions(directory, fs::perms(0755));
    EXPECT_EQ(read_bytes(directory / "LEXIMOR.CFG"), old_image());
    EXPECT_EQ(names_in(directory), std::vector<std::string>{"LEXIMOR.CFG"});
}

TEST(Folders, AFolderRenamedWhileTheProgramRunsKeepsItsSave) {
    // The folder is looked up once: a folder made at its old path later
    // gets nothing.
    Scratch scratch;
    const Bytes saved = defaults_saved(scratch);
    const fs::path directory = scratch.directory("first");
    write_bytes(directory / "LEXIMOR.CFG", old_image());
    give_to_user(directory / "LEXIMOR.CFG");
    PtyOptions options = run_options_with_folder(scratch, directory);
    PtySession session(options);
    ASSERT_TRUE(session.wait_for_text(DIALOG)) << session.screen().text();
    session.send("\x1b");
    ASSERT_TRUE(session.wait_for_text(MENU)) << session.screen().text();
    fs::rename(directory, scratch.root / "moved");
    scratch.directory("first");
    session.send(TO_SAVE);
    EXPECT_EQ(exit_code(session.wait_exit()), 0);
    EXPECT_EQ(read_bytes(scratch.root / "moved" / "LEXIMOR.CFG"), saved);
    EXPECT_TRUE(names_in(directory).empty());
}

// ---- other programs' locks, ACLs, other users' names and links -----------------

// A user made for the test where root may (useradd, with a name no other run
// takes), removed after; without root, the reason none is made.
class TestUser {
public:
    TestUser() {
        if (!as_root()) {
            reason_ = "making a second user needs root";
            return;
        }
        static int made = 0;
        const std::string name = "lxt" + std::to_string(::getpid()) + "n" + std::to_string(made++);
        const std::string command = "/usr/sbin/useradd -M -N -g " + std::to_string(NOGROUP) +
                                    " -s /usr/sbin/nologin " + name + " 2>&1";
        if (std::system(command.c_str()) != 0) {
            reason_ = "useradd could not make a user";
            return;
        }
        const struct passwd* entry = ::getpwnam(name.c_str());
        if (entry == nullptr) {
            reason_ = "the user made is not found";
            return;
        }
        name_ = name;
        uid_ = entry->pw_uid;
    }
    ~TestUser() {
        if (!name_.empty()) {
            [[maybe_unused]] int ignored = std::system(("/usr/sbin/userdel " + name_).c_str());
        }
    }
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;
    bool made() const { return !name_.empty(); }
    const std::string& reason() const { return reason_; }
    uid_t uid() const { return uid_; }
    // In a child about to do the user's work: become the user.
    bool become() const {
        return ::setgroups(0, nullptr) == 0 && ::setresgid(NOGROUP, NOGROUP, NOGROUP) == 0 &&
               ::setresuid(uid_, uid_, uid_) == 0;
    }

private:
    std::string name_;
    std::string reason_;
    uid_t uid_ = 0;
};

// Another program holding the writers' lock the way any reader of the file
// may: a shared flock on the file (or on the folder), in a process of its
// own, as a second user where one could be made.
class LockHolder {
public:
    LockHolder(const fs::path& path, const TestUser& user) {
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            if (user.made() && !user.become()) ::_exit(2);
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_SH) != 0) ::_exit(3);
            [[maybe_unused]] ssize_t told = ::write(ready[1], "!", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        holding_ = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool holding() const { return holding_; }
    void release() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

const char* const WAITING = "Waiting for another program";
const char* const HELD = "LEXIMOR.CFG is held by";
const char* const HELD_BY_ANOTHER = "another program holds it";

// From the first-run dialog, the keys of a save, until the program says it
// waits for the lock another program holds.
::testing::AssertionResult waiting_to_save(PtySession& session) {
    const auto missing = [&](const char* text) {
        return ::testing::AssertionFailure() << "no \"" << text << "\" on\n"
                                             << session.screen().text();
    };
    if (!session.wait_for_text(DIALOG)) return missing(DIALOG);
    session.send("\x1b");
    if (!session.wait_for_text(MENU)) return missing(MENU);
    session.send(TO_SAVE);
    if (!session.wait_for_text(WAITING)) return missing(WAITING);
    return ::testing::AssertionSuccess();
}

TEST(Writers, ASetGivesUpOnAReadersLockAfterItsWait) {
    Scratch scratch;
    const TestUser reader;
    struct Case {
        const char* held;
        bool file_there;
        const char* wait;
    };
    int round = 0;
    for (const Case c : {Case{"the file's lock", true, "--wait=1"},
                         Case{"the file's lock, no wait", true, "--wait=0"},
                         Case{"the folder's lock, no file yet", false, "--wait=1"}}) {
        SCOPED_TRACE(c.held);
        const fs::path directory = scratch.directory("held" + std::to_string(round++));
        if (c.file_there) {
            ASSERT_EQ(run_command(scratch, directory, {"--set", "--create"}).code, 0);
        }
        const Bytes before = c.file_there ? read_bytes(directory / "LEXIMOR.CFG") : Bytes{};
        LockHolder holder(c.file_there ? directory / "LEXIMOR.CFG" : directory, reader);
        ASSERT_TRUE(holder.holding());
        const int64_t started = now_ns();
        const Finished set =
            run_command(scratch, directory, {"--set", "--create", c.wait, "color-style=B"});
        std::printf("%s: gave up after %.2f s\n", c.held,
                    static_cast<double>(now_ns() - started) / 1e9);
        EXPECT_EQ(set.code, 1);
        EXPECT_NE(set.output.find(HELD_BY_ANOTHER), std::string::npos) << set.output;
        EXPECT_EQ(fs::exists(directory / "LEXIMOR.CFG"), c.file_there);
        if (c.file_there) {
            EXPECT_EQ(read_bytes(directory / "LEXIMOR.CFG"), before);
        }
        holder.release();
        EXPECT_EQ(run_command(scratch, directory, {"--set", "--create", "color-style=B"}).code, 0);
    }
}

TEST(Writers, ASetGivesUpOnAStoppedSetThatHoldsTheLock) {
    // A --set stopped (SIGSTOP) while it holds the lock: caught by stopping
    // --set runs as soon as they are seen holding it.
    Scratch scratch;
    const fs::path directory = scratch.directory("stopped");
    ASSERT_EQ(run_command(scratch, directory, {"--set", "--create"}).code, 0);
    int64_t set_ns = 0;  // the longest of three, start to end
    for (int i = 0; i < 3; ++i) {
        const int64_t started = now_ns();
        ASSERT_EQ(
            run_command(scratch, directory, {"--set", "color-style=" + std::string(1, "BA"[i % 2])})
                .code,
            0);
        set_ns = std::max(set_ns, now_ns() - started);
    }
    const auto lock_held = [&] {
        const int fd = ::open((directory / "LEXIMOR.CFG").c_str(), O_RDONLY | O_CLOEXEC);
        const bool held = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0;
        if (fd >= 0) ::close(fd);
        return held;
    };
    int tries = 0;
    bool caught = false;
    for (; tries < 100 && !caught; ++tries) {
        const Command first = start_command(scratch, directory, {"--set", "color-style=C"});
        // Watched until it holds the lock (for twice the longest --set at
        // most), then stopped at once: it is caught unless it let go in
        // between, whatever share of its run the lock takes.  The look takes
        // the lock for an instant; a pause between looks leaves the --set
        // free to take it.
        const int64_t until = now_ns() + 2 * set_ns;
        while (!lock_held() && now_ns() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ::kill(first.pid, SIGSTOP);
        caught = lock_held();
        if (caught) {
            const Finished second =
                run_command(scratch, directory, {"--set", "--wait=1", "color-style=B"});
            EXPECT_EQ(second.code, 1);
            EXPECT_NE(second.output.find(HELD_BY_ANOTHER), std::string::npos) << second.output;
        }
        ::kill(first.pid, SIGCONT);
        const Finished finished = finish(first);
        EXPECT_EQ(finished.code, 0) << finished.output;
        ASSERT_EQ(run_command(scratch, directory, {"--set", "color-style=A"}).code, 0);
    }
    std::printf("a --set caught holding the lock after %d tries\n", tries);
    if (!caught) GTEST_SKIP() << "no --set was stopped while it held the lock in 100 tries";
}

TEST(Writers, AFullScreenSaveWaitsForAReadersLockSaysSoAndAsks) {
    Scratch scratch;
    const TestUser reader;
    const Bytes saved = defaults_saved(scratch);
    const fs::path directory = scratch.directory("waits");
    write_bytes(directory / "LEXIMOR.CFG", old_image());
    give_to_user(directory / "LEXIMOR.CFG");
    LockHolder holder(directory / "LEXIMOR.CFG", reader);
    ASSERT_TRUE(holder.holding());
    PtySession session(run_options(scratch, directory));
    ASSERT_TRUE(waiting_to_save(session));
    ASSERT_TRUE(session.wait_for_text(HELD, 15000)) << session.screen().text();
    session.send("\x1b");  // back to the main menu, nothing written
    ASSERT_TRUE(wait_until_gone(session, HELD));
    EXPECT_TRUE(session.screen().text().find(MENU) != std::string::npos);
    EXPECT_EQ(read_bytes(directory / "LEXIMOR.CFG"), old_image());
    session.send("\r");  // the bar is still on "Save, then exit": waits again
    ASSERT_TRUE(session.wait_for_text(HELD, 15000)) << session.screen().text();
    holder.release();
    session.send("\r");  // tries again: saved
    EXPECT_EQ(exit_code(session.wait_exit()), 0);
    EXPECT_EQ(read_bytes(directory / "LEXIMOR.CFG"), saved);
    EXPECT_EQ(names_in(directory), std::vector<std::string>{"LEXIMOR.CFG"});
}

TEST(Writers, EverySignalEndsTheWaitForALockAndNothingIsSavedLater) {
    Scratch scratch;
    const TestUser reader;
    struct Case {
        const char* way;
        int signal_number;  // 0: the terminal goes away
        int code;
    };
    for (const Case c :
         {Case{"SIGTERM", SIGTERM, 128 + SIGTERM}, Case{"SIGHUP", SIGHUP, 128 + SIGHUP},
          Case{"SIGINT", SIGINT, 128 + SIGINT}, Case{"SIGQUIT", SIGQUIT, 128 + SIGQUIT},
          Case{"the terminal gone", 0, 129}}) {
        SCOPED_TRACE(c.way);
        const fs::path directory = scratch.directory(std::string("signal") + c.way);
        write_bytes(directory / "LEXIMOR.CFG", old_image());
        give_to_user(directory / "LEXIMOR.CFG");
        LockHolder holder(directory / "LEXIMOR.CFG", reader);
        ASSERT_TRUE(holder.holding());
        PtySession session(run_options(scratch, directory));
        ASSERT_TRUE(waiting_to_save(session));
        if (c.signal_number != 0) {
            ::kill(session.pid(), c.signal_number);
        } else {
            session.hang_up();
        }
        const std::optional<int> status = session.wait_exit();
        ASSERT_TRUE(status) << "still waiting after " << c.way;
        EXPECT_EQ(exit_code(status), c.code);
        holder.release();
        EXPECT_EQ(read_bytes(directory / "LEXIMOR.CFG"), old_image());
        EXPECT_EQ(names_in(directory), std::vector<std::string>{"LEXIMOR.CFG"});
    }
}

TEST(RealFaults, ASaveGivesTheNewFileExactlyTheOldOnesAclAndNoneWhereItHadNone) {
    // The other user is a number only: an ACL names any uid, whoever runs.
    Scratch scratch;
    const Bytes saved = defaults_saved(scratch);
    const std::string other = std::to_string(OTHER_USER);
    struct Case {
        const char* situation;
        mode_t mode;
        const char* file_acl;        // none: "", else setfacl -m's entries
        const char* folder_default;  // the folder's default ACL, for new files
        bool through_link;           // LEXIMOR.CFG a link to the file in that folder
    };
    const std::vector<Case> cases = {
        {"(a) a 0640 file without ACL, a default ACL on the folder", 0640, "", "u:OTHER:r", false},
        {"(b) a 0600 file with u:OTHER:r", 0600, "u:OTHER:r", "", false},
        {"a file with its own ACL, through a link into a folder with a default ACL", 0660,
         "u:OTHER:rw,g::r", "u:OTHER:r,g::rw", true},
    };
    const auto with_other = [&](std::string entries) {
        for (size_t at; (at = entries.find("OTHER")) != std::string::npos;)
            entries.replace(at, 5, other);
        return entries;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        const fs::path directory = scratch.directory("acl" + std::to_string(&c - cases.data()));
        fs::path file = directory / "LEXIMOR.CFG";
        fs::path folder = directory;
        if (c.through_link) {
            folder = directory / "real";
            fs::create_directory(folder);
            give_to_user(folder);
            file = folder / "real.cfg";
            fs::create_symlink("real/real.cfg", directory / "LEXIMOR.CFG");
            give_to_user(directory / "LEXIMOR.CFG");
        }
        write_bytes(file, saved);
        give_to_user(file);
        fs::permissions(file, fs::perms(c.mode));
        if (*c.folder_default != '\0' && !set_acl("-d -m " + with_other(c.folder_default), folder))
            GTEST_SKIP() << "the file system of " << folder << " keeps no ACLs";
        if (*c.file_acl != '\0') {
            ASSERT_TRUE(set_acl("-m " + with_other(c.file_acl), file));
        }
        const std::optional<std::string> before = acl_text(file);
        ASSERT_TRUE(before);
        struct stat old_status {};
        ASSERT_EQ(::stat(file.c_str(), &old_status), 0);

        const Finished set = run_command(scratch, directory, {"--set", "color-style=B"});
        ASSERT_EQ(set.code, 0) << set.output;
        struct stat new_status {};
        ASSERT_EQ(::stat(file.c_str(), &new_status), 0);
        EXPECT_NE(new_status.st_ino, old_status.st_ino) << "replaced by a rename";
        EXPECT_EQ(acl_text(file), before);
        EXPECT_EQ(new_status.st_mode, old_status.st_mode);
        EXPECT_EQ(new_status.st_uid, old_status.st_uid);
        EXPECT_EQ(new_status.st_gid, old_status.st_gid);
        EXPECT_EQ(names_in(folder).size(), 1u) << "a temporary file left";
    }
}

TEST(OtherUsers, RootDoesNotWriteThroughALinkAUserPlantedInTheUsersOwnFolder) {
    if (!as_root()) GTEST_SKIP() << "the program must run as root, the link's owner as another";
    const TestUser planter;
    if (!planter.made()) GTEST_SKIP() << planter.reason();
    Scratch scratch;
    const fs::path secret = scratch.root / "secret";  // root's
    const Bytes notes = {'r', 'o', 'o', 't', '\'', 's'};
    write_bytes(secret, notes);
    fs::permissions(secret, fs::perms(0600));
    const fs::path folder = scratch.root / "users";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), planter.uid(), NOGROUP), 0);
    fs::create_symlink(secret, folder / "LEXIMOR.CFG");
    ASSERT_EQ(::lchown((folder / "LEXIMOR.CFG").c_str(), planter.uid(), NOGROUP), 0);

    // As root itself, not as the user the other tests run as.
    const auto as_root_run = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> words = {scratch.program.string(), "-C", folder.string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::string line;
        for (const std::string& word : words)
            line += "'" + word + "' ";
        std::FILE* pipe = ::popen((line + "2>&1").c_str(), "r");
        Finished finished;
        char block[512];
        while (const size_t got = std::fread(block, 1, sizeof block, pipe))
            finished.output.append(block, got);
        finished.code = exit_code(::pclose(pipe));
        return finished;
    };
    const Finished set = as_root_run({"--set", "--create", "color-style=B"});
    EXPECT_EQ(set.code, 1) << set.output;
    EXPECT_EQ(read_bytes(secret), notes);

    PtyOptions options;
    options.argv = {scratch.program.string()};
    options.directory = folder.string();
    PtySession session(options);
    ASSERT_TRUE(session.wait_for_text(DIALOG)) << session.screen().text();
    EXPECT_EQ(session.screen().text().find("invalid"), std::string::npos)
        << "a file it may not open is not called invalid";
    session.send("\r");
    EXPECT_TRUE(session.wait_for_text(CREATION_ERROR)) << session.screen().text();
    session.send("\r");
    EXPECT_EQ(exit_code(session.wait_exit()), 1);
    EXPECT_EQ(read_bytes(secret), notes);
    EXPECT_TRUE(fs::is_symlink(folder / "LEXIMOR.CFG"));
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"LEXIMOR.CFG"});
}

TEST(OtherUsers, AStickyFolderFilledWithTemporaryNamesByAnotherUserStillSaves) {
    const TestUser filler;
    if (!filler.made()) GTEST_SKIP() << filler.reason();
    Scratch scratch;
    const fs::path shared = scratch.root / "shared";  // as /tmp
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(01777));
    ASSERT_EQ(run_command(scratch, shared, {"--set", "--create"}).code, 0);
    // Every name the program's own series has, and the old numbered names of
    // the host's: empty files of the other user's, which nobody else may remove.
    std::vector<std::string> planted;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char extension[4] = {'$', '$', '$', 0};
        if (attempt > 0) std::snprintf(extension, sizeof extension, "$%02d", attempt);
        planted.push_back("LEXIMOR." + std::string(extension));
        planted.push_back("LEXIMOR.CFG.lx" + std::to_string(attempt));
    }
    for (const std::string& name : planted) {
        write_bytes(shared / name, {});
        ASSERT_EQ(::chown((shared / name).c_str(), filler.uid(), NOGROUP), 0);
    }
    const Finished set = run_command(scratch, shared, {"--set", "color-style=B"});
    EXPECT_EQ(set.code, 0) << set.output;
    EXPECT_TRUE(
        shown(run_command(scratch, shared, {"--show"}).output, "color-style").starts_with("B:"));
    EXPECT_EQ(names_in(shared).size(), planted.size() + 1) << "the planted names stay";
}

TEST(RealFaults, AFailedSetSaysItsOwnCause) {
    Scratch scratch;
    const TestUser other;
    struct Case {
        const char* fault;
        bool needs_another_user;
        std::function<void(const fs::path&)> arrange;
        std::vector<std::string> before;  // words before the program: a limit
        std::string cause;                // and what the system said, where it said it
    };
    const std::vector<Case> cases = {
        {"a read-only file",
         false,
         [](const fs::path& d) { fs::permissions(d / "LEXIMOR.CFG", fs::perms(0444)); },
         {},
         "the file is read-only"},
        {"a folder that may not be written",
         false,
         [](const fs::path& d) { fs::permissions(d, fs::perms(0555)); },
         {},
         "access denied (" + std::string(std::strerror(EACCES)) + ")"},
        {"no file may grow (ulimit -f 0)",
         false,
         [](const fs::path&) {},
         {"/usr/bin/prlimit", "--fsize=0", "--"},
         "the disk is full (" + std::string(std::strerror(EFBIG)) + ")"},
        {"another user's file in a sticky folder",
         true,
         [&](const fs::path& d) {
             fs::permissions(d, fs::perms(01777));
             ASSERT_EQ(::chown(d.c_str(), 0, 0), 0);
             fs::permissions(d / "LEXIMOR.CFG", fs::perms(0666));
             ASSERT_EQ(::chown((d / "LEXIMOR.CFG").c_str(), other.uid(), NOGROUP), 0);
         },
         {},
         "a file of another user is in the way (" + std::string(std::strerror(EPERM)) + ")"},
        {"another user's link in a sticky folder",
         true,
         [&](const fs::path& d) {
             fs::permissions(d, fs::perms(01777));
             ASSERT_EQ(::chown(d.c_str(), 0, 0), 0);
             fs::rename(d / "LEXIMOR.CFG", d / "kept.cfg");
             fs::create_symlink("kept.cfg", d / "LEXIMOR.CFG");
             ASSERT_EQ(::lchown((d / "LEXIMOR.CFG").c_str(), other.uid(), NOGROUP), 0);
         },
         {},
         "a symbolic link that is not followed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        if (c.needs_another_user && !other.made()) {
            std::printf("%s: not run: %s\n", c.fault, other.reason().c_str());
            continue;
        }
        const fs::path directory = scratch.directory("cause" + std::to_string(&c - cases.data()));
        ASSERT_EQ(run_command(scratch, directory, {"--set", "--create"}).code, 0);
        c.arrange(directory);
        std::vector<std::string> arguments = c.before;
        arguments.insert(arguments.end(), {"--set", "--create", "color-style=B"});
        Command command;
        if (c.before.empty()) {
            command = start_command(scratch, directory, arguments);
        } else {
            // The limit's words before the user's.
            std::vector<std::string> words = c.before;
            for (const std::string& word : as_user())
                words.push_back(word);
            words.push_back(scratch.program.string());
            words.insert(words.end(), {"-C", directory.string(), "--set", "color-style=B"});
            command = start_words(words);
        }
        const Finished set = finish(command);
        EXPECT_EQ(set.code, 1);
        EXPECT_EQ(set.output, "lxconfig: " + (directory / "LEXIMOR.CFG").string() +
                                  ": the save failed: " + c.cause + "; the file is as it was\n");
        fs::permissions(directory, fs::perms(0755));
    }
}

TEST(Leftovers, TwoThousandKilledSavesThroughALinkThenASave) {
    // Killed while writing through LEXIMOR.CFG -> ../a7t/real.cfg: what they
    // leave beside the target is cleaned under the lock as the folder's own
    // leftovers are, and never stops a save.
    Scratch scratch;
    const fs::path directory = scratch.directory("linked");
    const fs::path target_folder = scratch.directory("a7t");
    ASSERT_EQ(run_command(scratch, target_folder, {"--set", "--create"}).code, 0);
    fs::rename(target_folder / "LEXIMOR.CFG", target_folder / "real.cfg");
    fs::create_symlink("../a7t/real.cfg", directory / "LEXIMOR.CFG");
    give_to_user(directory / "LEXIMOR.CFG");
    int64_t save_ns = 0;
    ASSERT_NO_FATAL_FAILURE(time_one_set(scratch, directory, &save_ns));
    constexpr int KILLS = 2000;
    std::mt19937 random(20270104);
    std::uniform_int_distribution<int64_t> delay_ns(0, save_ns);
    int most_left = 0;
    const int64_t started = now_ns();
    for (int i = 0; i < KILLS; ++i) {
        ASSERT_LT(now_ns() - started, 240'000'000'000) << "after " << i << " kills";
        kill_a_set_after(scratch, directory, i, std::chrono::nanoseconds(delay_ns(random)));
        most_left = std::max(most_left, static_cast<int>(names_in(target_folder).size()) - 1);
    }
    for (const std::string& name : names_in(target_folder)) {
        if (name == "real.cfg") continue;
        EXPECT_EQ(fs::status(target_folder / name).permissions() & fs::perms(0077), fs::perms::none)
            << name << " is open to others";
    }
    // What earlier saves left beside a target, every name of their series.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path leftover = target_folder / ("real.cfg.lx" + std::to_string(attempt));
        write_bytes(leftover, Bytes(252, 'k'));
        give_to_user(leftover);
        fs::permissions(leftover, fs::perms(0600));
    }
    std::printf(
        "%d SIGKILLs through a link in %.1f s (save %.2f ms): at most %d files left "
        "beside the target\n",
        KILLS, static_cast<double>(now_ns() - started) / 1e9, static_cast<double>(save_ns) / 1e6,
        most_left);
    const Finished set = run_command(scratch, directory, {"--set", "color-style=C"});
    EXPECT_EQ(set.code, 0) << set.output;
    EXPECT_EQ(names_in(target_folder), std::vector<std::string>{"real.cfg"});
    EXPECT_TRUE(fs::is_symlink(directory / "LEXIMOR.CFG"));
    EXPECT_TRUE(
        shown(run_command(scratch, directory, {"--show"}).output, "color-style").starts_with("C:"));
}

}  // namespace
}  // namespace terminal::testing

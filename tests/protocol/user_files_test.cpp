// Files a user puts beside the engine, and files that are not what they seem: the endgame tables
// and the book found in the program's own folder without any option set, the load reported, and
// a named pipe or a library cut short refused as a missing file is. Each test runs a copy of the
// test target's engine from a folder of its own (through the target's launcher), started from
// another working folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support.h"

namespace {

constexpr int Prompt = 10000;
constexpr int SearchWait = 60000;

const char* const RealBook = "/usr/share/games/gnuchess/book.bin";

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

void copy_file(const std::string& from, const std::string& to, long long bytes = -1) {
    std::ifstream in(from, std::ios::binary);
    ASSERT_TRUE(in.good()) << from;
    // One read of the whole file: a character at a time, unoptimised, a table took seconds.
    in.seekg(0, std::ios::end);
    const long long size = static_cast<long long>(in.tellg());
    in.seekg(0, std::ios::beg);
    std::string data(static_cast<size_t>(bytes >= 0 && bytes < size ? bytes : size), '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(in.good()) << from;
    std::ofstream out(to, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(out.good()) << to;
}

long long file_size(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// The table files of the tests' directory, by number of men (the letters of their names).
std::vector<std::string> table_files() {
    std::vector<std::string> names;
    DIR* dir = opendir(test_target().egbb_test_dir.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vbb") == 0) names.push_back(name);
    }
    closedir(dir);
    return names;
}

// A folder holding a copy of the target's engine, and a script that starts that copy (through
// the target's launcher) from another, empty working folder.
class EngineFolder {
public:
    EngineFolder() {
        dir_ = make_temp_dir("varnel-folder-");
        work_ = make_temp_dir("varnel-work-");
        program_ = dir_ + "/" + base_name(test_target().engine);
        copy_file(test_target().engine, program_);
        chmod(program_.c_str(), 0755);
        script_ = work_ + "/start.sh";
        std::ofstream out(script_);
        out << "#!/bin/sh\ncd '" << work_ << "' || exit 9\nexec " << test_target().launcher << " '" << program_
            << "'\n";
        out.close();
        chmod(script_.c_str(), 0755);
    }
    ~EngineFolder() {
        for (const std::string& d : {dir_, work_}) {
            if (DIR* dir = opendir(d.c_str())) {
                while (const dirent* entry = readdir(dir)) {
                    const std::string name = entry->d_name;
                    if (name != "." && name != "..") unlink((d + "/" + name).c_str());
                }
                closedir(dir);
            }
            rmdir(d.c_str());
        }
    }

    const std::string& dir() const { return dir_; }
    std::string library() const { return dir_ + "/" + test_target().library_name; }
    std::string library_source() const { return test_target().egbb_test_dir + test_target().library_name; }

    void add_library() { copy_file(library_source(), library()); }
    void add_tables() {
        for (const std::string& name : table_files()) copy_file(test_target().egbb_test_dir + name, dir_ + "/" + name);
    }

    // Starts the copy; the lines it prints before anything is asked are in lines().
    std::unique_ptr<EngineProcess> start() const {
        auto engine = std::make_unique<EngineProcess>(script_);
        engine->read_quiet(500, Prompt);
        return engine;
    }

private:
    std::string dir_, work_, program_, script_;
};

// The lines that come before "readyok" after the command.
std::vector<std::string> before_ready(EngineProcess& engine, const std::string& command) {
    const size_t mark = engine.lines().size();
    engine.send(command);
    engine.send("isready");
    const std::string ready = engine.wait_for_exact("readyok", Prompt);
    EXPECT_EQ(ready, "readyok") << "no answer to isready after " << command;
    std::vector<std::string> lines(engine.lines().begin() + static_cast<long>(mark), engine.lines().end());
    if (!lines.empty() && lines.back() == "readyok") lines.pop_back();
    return lines;
}

// The load report of the copy's own folder (the folder as the engine's system writes it: under
// Wine a drive letter and backslashes), or "" when there is none among the lines.
std::string load_report(const std::vector<std::string>& lines, const std::string& folder) {
    for (const std::string& line : lines) {
        if (line.rfind("info string Bitbases loaded from ", 0) == 0 &&
            line.find(base_name(folder)) != std::string::npos) {
            return line.substr(line.find(": ", 33) + 2);
        }
    }
    return "";
}

int count_of(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const std::string& l : lines) n += l == line;
    return n;
}

}  // namespace

// The archives' layout: engine, library and tables in one folder, "Bitbases Path" at its
// default. The tables are found, the engine says how many of each size and from where, and it
// mates by them.
TEST(UserFiles, TablesInTheProgramsFolderAreFoundWithTheDefaultPath) {
    EngineFolder folder;
    folder.add_library();
    folder.add_tables();
    auto engine = folder.start();
    const std::vector<std::string>& banner = engine->lines();
    EXPECT_EQ(count_of(banner, "EgbbProbe not Loaded!"), 0);
    int men[6] = {};
    const std::vector<std::string> tables = table_files();
    ASSERT_FALSE(tables.empty());
    for (const std::string& name : tables) ++men[std::min<size_t>(name.size() - 4, 5)];  // "kqk.vbb": 3
    const std::string expected = std::to_string(tables.size()) + (tables.size() == 1 ? " table (" : " tables (") + std::to_string(men[3]) +
                                 " of 3 men, " + std::to_string(men[4]) + " of 4 men, " + std::to_string(men[5]) +
                                 " of 5 men)";
    EXPECT_EQ(load_report(banner, folder.dir()), expected);
    int reports = 0;
    for (const std::string& line : banner) reports += line.rfind("info string Bitbases", 0) == 0;
    EXPECT_EQ(reports, 1);

    engine->send("setoption name OwnBook value false");
    engine->send("position fen 7K/6R1/5k2/8/8/8/8/8 w - - 0 1");
    engine->send("go depth 3");
    const std::string best = engine->wait_for_prefix("bestmove ", SearchWait);
    EXPECT_NE(best.find(" ponder "), std::string::npos) << best;
    bool mate = false;
    for (const std::string& line : engine->lines()) mate = mate || line.find(" score mate ") != std::string::npos;
    EXPECT_TRUE(mate);
    // A GUI that sends the default path again keeps the tables.
    EXPECT_EQ(load_report(before_ready(*engine, "setoption name Bitbases Path value c:/egbb/"), folder.dir()),
              expected);
    engine->send("quit");
    EXPECT_EQ(engine->wait_exit(Prompt), 0);
}

TEST(UserFiles, LibraryWithoutTablesSaysSo) {
    EngineFolder folder;
    folder.add_library();
    auto engine = folder.start();
    EXPECT_EQ(count_of(engine->lines(), "EgbbProbe not Loaded!"), 0);
    EXPECT_EQ(load_report(engine->lines(), folder.dir()), "no tables found");
    engine->send("quit");
    EXPECT_EQ(engine->wait_exit(Prompt), 0);
}

// A path the user set that does not hold the library is not replaced by the program's folder:
// only the default text is.
TEST(UserFiles, AnotherPathThatFailsIsReportedAsMissing) {
    EngineFolder folder;
    folder.add_library();
    auto engine = folder.start();
    EXPECT_EQ(before_ready(*engine, "setoption name Bitbases Path value /nonexistent-varnel/"),
              std::vector<std::string>{"EgbbProbe not Loaded!"});
    engine->send("quit");
    EXPECT_EQ(engine->wait_exit(Prompt), 0);
}

// "BookFile" at its default, a relative name, and the book beside the engine rather than in the
// working folder: the engine plays from it. Without it the engine searches.
TEST(UserFiles, RelativeBookFileIsAlsoLookedForInTheProgramsFolder) {
    ASSERT_TRUE(std::ifstream(RealBook).good()) << RealBook << " comes with Debian's gnuchess-book";
    EngineFolder folder;
    const auto searched = [](EngineProcess& engine) {
        engine.send("position startpos");
        const size_t mark = engine.lines().size();
        engine.send("go depth 6");
        const std::string best = engine.wait_for_prefix("bestmove ", SearchWait);
        EXPECT_FALSE(best.empty());
        for (size_t i = mark; i < engine.lines().size(); ++i) {
            if (engine.lines()[i] == "info depth 1") return true;
        }
        return false;
    };
    {
        auto engine = folder.start();
        EXPECT_TRUE(searched(*engine));
        engine->send("quit");
        EXPECT_EQ(engine->wait_exit(Prompt), 0);
    }
    copy_file(RealBook, folder.dir() + "/performance.bin");
    auto engine = folder.start();
    for (int game = 0; game < 3; ++game) EXPECT_FALSE(searched(*engine)) << "no book move";
    // A relative name that is in neither folder: no book.
    before_ready(*engine, "setoption name BookFile value no-such-book.bin");
    EXPECT_TRUE(searched(*engine));
    engine->send("quit");
    EXPECT_EQ(engine->wait_exit(Prompt), 0);
}

// A named pipe nobody writes to, as the book or as the library: each is no file for the engine,
// which answers at once, plays on, and reports the library missing.
TEST(UserFiles, NamedPipesAreNeitherBookNorLibrary) {
    EngineFolder folder;
    const std::string pipe = folder.dir() + "/book-pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(folder.library().c_str(), 0644), 0);
    auto engine = folder.start();
    EXPECT_EQ(count_of(engine->lines(), "EgbbProbe not Loaded!"), 1);  // the folder's "library"
    EXPECT_TRUE(before_ready(*engine, "setoption name BookFile value " + pipe).empty());
    EXPECT_EQ(before_ready(*engine, "setoption name Bitbases Path value " + folder.dir() + "/"),
              std::vector<std::string>{"EgbbProbe not Loaded!"});
    engine->send("position startpos");
    engine->send("go depth 3");
    EXPECT_FALSE(engine->wait_for_prefix("bestmove ", SearchWait).empty());
    engine->send("quit");
    EXPECT_EQ(engine->wait_exit(Prompt), 0);
}

// A library cut short at any of these lengths (a copy or a download that stopped) is refused
// before the system's loader sees it, as a missing one is; the whole file then loads.
TEST(UserFiles, LibraryCutShortIsRefusedLikeAMissingOne) {
    EngineFolder folder;
    const long long size = file_size(folder.library_source());
    ASSERT_GT(size, 4096);
    auto engine = folder.start();
    const std::string set_path = "setoption name Bitbases Path value " + folder.dir() + "/";
    for (long long cut : {0LL, 64LL, 1000LL, size / 4, size / 2, 100000LL, size - 4096, size - 1}) {
        if (cut >= size) continue;
        SCOPED_TRACE(cut);
        copy_file(folder.library_source(), folder.library(), cut);
        ASSERT_EQ(file_size(folder.library()), cut);
        EXPECT_EQ(before_ready(*engine, set_path), std::vector<std::string>{"EgbbProbe not Loaded!"});
        ASSERT_TRUE(engine->running());
    }
    copy_file(folder.library_source(), folder.library());
    EXPECT_EQ(load_report(before_ready(*engine, set_path), folder.dir()), "no tables found");
    engine->send("quit");
    EXPECT_EQ(engine->wait_exit(Prompt), 0);
}

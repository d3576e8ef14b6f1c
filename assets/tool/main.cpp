// toeizan-art: turns assets/art.txt into the sprite sheet, the icons and the
// icon header, checks that the committed copies are up to date, and draws
// previews of the art.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "art.h"
#include "codec.h"

namespace fs = std::filesystem;

namespace {

const char* const usage =
    "usage: toeizan-art generate ART OUTDIR   write the sheet, icons and icon header under OUTDIR\n"
    "       toeizan-art check ART ASSETSDIR   compare what ART makes with the files in ASSETSDIR\n"
    "       toeizan-art preview ART OUTDIR    write preview PNGs of the art under OUTDIR\n";

std::string read_file(const fs::path& path)
{
    // Binary mode keeps the bytes unchanged, which check needs for its exact comparison.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw art::Error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Keys are paths relative to dir, and their folders are made as needed. Existing files are
// replaced, but files not in the map stay, so leftovers are for check to find.
void write_files(const fs::path& dir, const std::map<fs::path, std::string>& files)
{
    for (const auto& [name, bytes] : files) {
        const fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        // Flushing before the test brings out errors still hidden in the buffer; a failed open
        // shows here too.
        if (!out.flush())
            throw art::Error("cannot write " + path.string());
    }
}

art::Art load(const fs::path& source)
{
    // Only the file name is passed on, so messages read "art.txt:12: ..." whatever folder the
    // source is in.
    return art::parse(read_file(source), source.filename().string());
}

// The committed files must be exactly what the tool makes now, and nothing
// generated may be left over from older art.
int check(const fs::path& source, const fs::path& assets)
{
    const art::Art art = load(source);

    std::string pattern = (fs::temp_directory_path() / "toeizan-art-XXXXXX").string();
    // mkdtemp replaces the X characters in pattern itself, so temp may only be built from it
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw art::Error("cannot make a temporary folder");
    const fs::path temp = pattern;
    write_files(temp, art::generated_files(art));

    int faults = 0;
    std::set<fs::path> made;
    for (const auto& entry : fs::recursive_directory_iterator(temp)) {
        if (!entry.is_regular_file())
            continue;
        // Names relative to temp match names relative to assets, so one name serves for the lookup
        // here and in the leftover scan below.
        const fs::path name = fs::relative(entry.path(), temp);
        made.insert(name);
        const fs::path committed = assets / name;
        if (!fs::exists(committed)) {
            std::cerr << name.string() << ": missing; run the art-regenerate target\n";
            ++faults;
        } else if (read_file(committed) != read_file(entry.path())) {
            std::cerr << name.string() << ": differs from what " << source.filename().string()
                      << " makes; run the art-regenerate target\n";
            ++faults;
        }
    }
    // Runs after the loop above because made must be complete. Only these two folders are
    // searched, so a stray file elsewhere in assets, or the art source itself, is not reported.
    for (const char* dir : {"generated", "icons"}) {
        if (!fs::exists(assets / dir))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(assets / dir)) {
            const fs::path name = fs::relative(entry.path(), assets);
            if (entry.is_regular_file() && made.count(name) == 0) {
                std::cerr << name.string() << ": not made from the art any more; remove it\n";
                ++faults;
            }
        }
    }
    fs::remove_all(temp);

    if (faults == 0)
        std::cout << made.size() << " generated files match " << source.filename().string() << "\n";
    // Differences give 1, the same exit code main uses for an exception; 2 is kept for wrong
    // usage.
    return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << usage;
        return 2;
    }
    const std::string command = argv[1];
    try {
        if (command == "generate") {
            // The arguments are worked out before write_files starts, so art that fails to parse
            // or to pass its checks throws with nothing written to the output folder.
            write_files(argv[3], art::generated_files(load(argv[2])));
            return 0;
        }
        if (command == "check")
            return check(argv[2], argv[3]);
        if (command == "preview") {
            write_files(argv[3], art::preview_files(load(argv[2])));
            std::cout << "previews written to " << argv[3] << "\n";
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "toeizan-art: " << e.what() << "\n";
        return 1;
    }
    // Reached only when the command matched none of the three names.
    std::cerr << usage;
    return 2;
}

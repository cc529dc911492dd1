// The folders of src/ are layers, each on top of the ones before it: a file
// includes headers of its own folder and of the folders below, never of one
// above. A header that reaches up makes a cycle of the whole tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

// From the bottom up.
const std::vector<std::string> layers = {"base", "files", "text", "console", "config", "scan", "bulletin", "shell"};

int layerOf(const std::string& folder) {
    auto found = std::find(layers.begin(), layers.end(), folder);
    return found == layers.end() ? -1 : int(found - layers.begin());
}

// Every include of a header of a higher layer under `source`, as
// "file: header", files in name order. A folder that is no layer is named too.
std::vector<std::string> includesUpward(const std::string& source) {
    std::vector<std::string> found;
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (auto& entry : fs::recursive_directory_iterator(source))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::string relative = fs::relative(file, source).string();
        std::string folder = relative.substr(0, relative.find('/'));
        if (relative.find('/') == std::string::npos) continue;
        if (layerOf(folder) < 0) {
            found.push_back(relative + ": in no layer");
            continue;
        }
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("#include \"", 0) != 0) continue;
            std::string header = line.substr(10, line.find('"', 10) - 10);
            size_t slash = header.find('/');
            if (slash == std::string::npos) continue;  // a generated header such as version.h
            if (layerOf(header.substr(0, slash)) > layerOf(folder)) found.push_back(relative + ": " + header);
        }
    }
    return found;
}

TEST(IncludeLayers, NoFileOfTheProgramIncludesALayerAboveItsOwn) {
    EXPECT_EQ(includesUpward(KUDOMATIC_SOURCE_DIR "/src"), std::vector<std::string>{});
}

TEST(IncludeLayers, TheCheckFindsAHeaderThatReachesUp) {
    ScratchDir tree;
    for (const char* folder : {"text", "console", "scan", "tools"})
        std::filesystem::create_directory(tree.file(folder));
    writeFile(tree.file("text/low.h"), "#pragma once\n#include <string>\n#include \"text/other.h\"\n");
    writeFile(tree.file("console/screen.cc"), "#include \"console/screen.h\"\n#include \"text/low.h\"\n");
    writeFile(tree.file("text/reaches_up.cc"), "#include \"text/low.h\"\n#include \"console/screen.h\"\n");
    writeFile(tree.file("scan/scan_test.cc"), "#include \"shell/entry.h\"\n#include \"version.h\"\n");
    writeFile(tree.file("tools/stray.h"), "#pragma once\n");
    EXPECT_EQ(includesUpward(tree.path),
              (std::vector<std::string>{"scan/scan_test.cc: shell/entry.h", "text/reaches_up.cc: console/screen.h",
                                        "tools/stray.h: in no layer"}));
}

}  // namespace

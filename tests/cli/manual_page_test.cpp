// The renderer's manual page against its table of options: the page describes every option
// the command line takes and no other, each with the default that the reading has.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace dappleorb::cli {
namespace {

// The line without troff's font changes and with its escaped dashes and signs as plain text.
std::string plainText(std::string line) {
    const std::pair<std::regex, const char*> replacements[] = {
        {std::regex(R"(\\f[RBIP])"), ""}, {std::regex(R"(\\-)"), "-"},
        {std::regex(R"(\\\(mu)"), "x"},   {std::regex(R"(^\.[A-Z]+ ?)"), ""},
        {std::regex("\""), " "},
    };
    for (const auto& [pattern, replacement] : replacements) {
        line = std::regex_replace(line, pattern, replacement);
    }
    return line;
}

struct PageEntry {
    std::vector<std::string> names;
    std::string text;
};

// The entries of the OPTIONS section: the options a tag names (the line after .TP), and the
// text that describes them. Tags set one under another (.PD 0) share the text of the last.
std::vector<PageEntry> optionEntries(const std::string& page) {
    std::vector<PageEntry> entries;
    std::istringstream lines(page);
    std::string line;
    bool inOptions = false;
    bool tagNext = false;
    const std::regex optionName(R"((^|[ ,])(--?[a-z][a-z-]*))");
    while (std::getline(lines, line)) {
        if (line.starts_with(".SH")) {
            inOptions = line.find("OPTIONS") != std::string::npos;
            continue;
        }
        if (!inOptions || line.starts_with(".PD")) {
            continue;
        }
        if (line.starts_with(".TP")) {
            tagNext = true;
            continue;
        }
        const std::string text = plainText(line);
        if (tagNext) {
            tagNext = false;
            PageEntry entry;
            for (auto m = std::sregex_iterator(text.begin(), text.end(), optionName);
                 m != std::sregex_iterator(); ++m) {
                entry.names.push_back((*m)[2]);
            }
            entries.push_back(entry);
        } else if (!entries.empty()) {
            entries.back().text += text + " ";
        }
    }
    for (std::size_t i = entries.size(); i-- > 1;) {
        if (entries[i - 1].text.empty()) {
            entries[i - 1].text = entries[i].text;
        }
    }
    return entries;
}

std::string manualPage() {
    std::ifstream file(DAPPLEORB_RENDER_MANUAL_PAGE);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ManualPage, DescribesEveryOptionWithItsDefaultAndNoOther) {
    const std::vector<PageEntry> entries = optionEntries(manualPage());
    ASSERT_FALSE(entries.empty()) << "no OPTIONS section in " DAPPLEORB_RENDER_MANUAL_PAGE;
    std::map<std::string, std::string> textOf;
    for (const PageEntry& entry : entries) {
        for (const std::string& name : entry.names) {
            textOf[name] = entry.text;
        }
    }
    std::set<std::string> inTable;
    for (const OptionDescription& option : describeOptions()) {
        for (const std::string_view name : {option.shortName, option.longName}) {
            if (name.empty()) {
                continue;
            }
            inTable.insert(std::string(name));
            EXPECT_TRUE(textOf.contains(std::string(name))) << name << " is not in the page";
        }
        if (option.defaultValue.empty() || !textOf.contains(std::string(option.longName))) {
            continue;
        }
        const std::string& text = textOf[std::string(option.longName)];
        // The defaults are digits, letters and commas: "3", "1,4,2", "fast".
        const std::regex statesTheDefault("default is ([^.]*[^0-9a-z,])?" + option.defaultValue +
                                          "($|[^0-9a-z,]|,[^0-9])");
        EXPECT_TRUE(std::regex_search(text, statesTheDefault))
            << option.longName << ": the page does not give the default " << option.defaultValue
            << " in: " << text;
    }
    for (const auto& [name, text] : textOf) {
        EXPECT_TRUE(inTable.contains(name))
            << name << " is described in the page, but the program has no such option";
    }
}

} // namespace
} // namespace dappleorb::cli

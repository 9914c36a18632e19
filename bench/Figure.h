#pragma once
// The one machine-readable line a benchmark prints per figure, beside its own lines; run-all.sh
// reads only these (bench/figure.py describes the form). A goal of 0 or less: a figure without one.

#include <cctype>
#include <cstdio>
#include <string>

namespace quorbench
{

inline const char* BuildName()
{
#ifdef _WIN64
    return "mingw-x64";
#else
    return "mingw-x86";
#endif
}

// A label as a figure's name: lower case, every run of other characters one hyphen.
inline std::string FigureName(const std::string& label)
{
    std::string name;
    for (unsigned char c : label)
    {
        if (std::isalnum(c))
            name += static_cast<char>(std::tolower(c));
        else if (!name.empty() && name.back() != '-')
            name += '-';
    }
    while (!name.empty() && name.back() == '-')
        name.pop_back();
    return name;
}

inline std::string FigureLine(const std::string& name, double measured, double peer, const char* unit, int rounds,
                              double goal)
{
    double ratio = peer > 0 ? measured / peer : 1e308;
    char verdict[64];
    if (goal > 0)
        std::snprintf(verdict, sizeof(verdict), "goal %.3g %s", goal, ratio <= goal ? "met" : "missed");
    else
        std::snprintf(verdict, sizeof(verdict), "goal - info");
    char line[512];
    std::snprintf(line, sizeof(line), "figure: %s ratio %.3f %s build=%s median=%.6g,%.6g unit=%s rounds=%d", name.c_str(),
                  ratio, verdict, BuildName(), measured, peer, unit, rounds);
    return line;
}

} // namespace quorbench

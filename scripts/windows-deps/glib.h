// The one GLib function the SVG path code of the geometry library calls, for the Windows build
// of the tool, which has no GLib: g_ascii_strtod reads a number in the C locale's form whatever
// the process's locale is. std::from_chars does the same (it never looks at the locale), and
// rounds correctly as glibc's strtod does, so the Windows tool reads path numbers as the Linux
// tool does.
#pragma once

#include <cerrno>
#include <charconv>
#include <cstring>

typedef char gchar;
typedef double gdouble;

inline gdouble g_ascii_strtod(const gchar* text, gchar** end) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    // from_chars takes no leading '+', which strtod does.
    if (*p == '+' && p[1] != '-' && p[1] != '+')
        ++p;
    double value = 0.0;
    std::from_chars_result r = std::from_chars(p, p + std::strlen(p), value);
    if (r.ec == std::errc::invalid_argument) {
        if (end)
            *end = const_cast<gchar*>(text);
        return 0.0;
    }
    if (r.ec == std::errc::result_out_of_range)
        errno = ERANGE;
    if (end)
        *end = const_cast<gchar*>(r.ptr);
    return value;
}

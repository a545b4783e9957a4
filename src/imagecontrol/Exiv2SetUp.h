// Exiv2 keeps global parser state: it is set up once, before any thread reads or writes
// metadata, and told to keep its warnings about damaged files to itself.
#pragma once

#include <exiv2/exiv2.hpp>

#include <mutex>

inline void SetUpExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

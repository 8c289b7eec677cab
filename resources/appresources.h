#pragma once

#include <QIcon>
#include <QString>

namespace orvanta {

inline constexpr int kAboutMenuString = 101;
inline constexpr int kAboutIcon = 128;
inline constexpr int kWindowIcon = 130;

// The text of a string resource; empty when there is none.
QString resourceString(int id);

// An icon resource with all its sizes; a null icon when there is none.
QIcon resourceIcon(int id);

// The caption of the application's own messages: the executable's name.
QString applicationTitle();

// File and product version, "1.0.0.1".
QString applicationVersion();

} // namespace orvanta

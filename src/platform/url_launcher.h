#pragma once

#include <QUrl>

#include <functional>

// Opens web and mail-to links, and existing local files, in the desktop's own applications.
namespace url_launcher {

bool canLaunch(const QUrl &url);
bool launch(const QUrl &url);

// Replaces the launcher (tests record the links instead of opening them).
using Launcher = std::function<bool(const QUrl &)>;
void setLauncherForTests(Launcher launcher);

} // namespace url_launcher

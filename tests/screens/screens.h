#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// Every page and dialog registers a builder here; the screens program renders
// each one light, dark and in Arabic (right to left) into PNG files.
namespace screens {

struct Screen {
    QString name;
    QSize size;
    // Builds the view with the mirrors already set for the variant; returns the widget to render.
    std::function<QWidget *()> build;
    // Above 1, the text scale is raised to this once the view shows, as the
    // settings slider does while the program runs.
    double fontScale = 1.0;
    // A height of 0 keeps the height the view gives itself (dialogs).
};

void add(Screen screen);

struct Registrar {
    explicit Registrar(Screen screen) { add(std::move(screen)); }
};

} // namespace screens

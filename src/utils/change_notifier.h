#pragma once

#include <QObject>

// A change notifier without payload. Listeners connect to changed() with a
// context object, so they are removed when their view goes away; one removed
// while a notification runs is not called afterwards.
class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void notifyListeners() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};

#pragma once

#include <QList>
#include <QUrl>

class QWidget;

// Drags files over a widget of a shown window and drops them there, the way the window system
// hands a drag to Qt: the drag goes to the widget under the point that takes drops (or its nearest
// ancestor that does), and the drop follows only if the drag was accepted.
struct FileDrag {
    bool accepted = false; // the drag was taken where it was held
    bool dropped = false;  // and the drop with it
};
FileDrag dragFilesOnto(QWidget* over, const QList<QUrl>& urls);
// One local file.
FileDrag dragFileOnto(QWidget* over, const QString& path);

#pragma once

#include <QObject>

// What a wait cursor shows while database work is under way.
enum TFDGUIxScreenCursor { gcrNone, gcrDefault, gcrHourGlass, gcrSQLWait, gcrAppWait };

// The wait cursor component. Tolvane does no database work, so the component
// only keeps its setting: it never changes the mouse cursor and shows nothing.
// The owner, when given, is its QObject parent and deletes it.
class TFDGUIxWaitCursor : public QObject
{
    Q_OBJECT

public:
    explicit TFDGUIxWaitCursor(QObject *owner) : QObject(owner) {}

    TFDGUIxScreenCursor ScreenCursor() const { return m_screenCursor; }

private:
    TFDGUIxScreenCursor m_screenCursor = gcrSQLWait;
};

#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

// The few pictograms the shared controls draw, painted as vector shapes.
enum class IconKind {
    PushPin,
    CheckCircle,
    Search,
    Clear,
    BatteryFull,
    Battery6Bar,
    Battery5Bar,
    Battery3Bar,
    BatteryAlert,
    BatteryCharging,
    HourglassEmpty, // the empty-state pages
    GridView,       // the question grid of the walking screens
    ExpandMore,     // a downward chevron
    ExpandLess,     // an upward chevron
    Warning,
    Timer,
    TimerOff,
    Visibility,
    VisibilityOff,
    Copy,
    CopyAll,
    Key,
    Lock,
    LockOpen,
    Sort,          // three lines of falling length
    Checklist,     // "Select" of the list pages
    SelectAll,     // a ticked box over a second one
    Delete,        // a waste bin
    DeleteForever, // a waste bin with a cross
    MoreVert,      // three dots one above the other: a tile's menu
    SearchOff,     // a crossed-out magnifier: nothing found
    Restore,       // an arrow turning back round a clock hand
    Sweep,         // a broom
    Calendar,      // the date pickers' buttons
    Clock,         // the time and duration pickers' buttons
    Comment,       // a speech bubble: the marking pages' comment button
    Image,         // a framed landscape: the editors' Insert Image
    Sparkles,      // a large and a small four-pointed star: auto-format
    Quiz,          // a sheet with a question mark: objective work
    EditDocument,  // a sheet with a pen: essay work
    Help,          // a question mark in a ring: a kind not known
    Person,        // a head and shoulders
    Star,          // a five-pointed star
    PlayArrow,     // a triangle pointing right: start or continue
    ErrorMark,     // an exclamation mark in a filled disc
    Download,      // an arrow down onto a tray
    Refresh,       // a ring with an arrow head at its open end
    PdfDocument,   // a sheet with a folded corner marked "PDF": saving as a PDF file
};

void paintIcon(QPainter &painter, IconKind kind, const QRectF &box, const QColor &color);
QIcon makeIcon(IconKind kind, const QColor &color, int size = 24);

#pragma once

#include "device/RouterInfo.h"

#include <QList>
#include <QString>

// The device settings screen's table, worked out without widgets: which sections a reader model
// shows, how a displayed position maps to its logical one, and what each cell holds.
namespace SettingsTable {

enum LogicalSection { Reader = 0, Connection = 1, Mobile3G = 2, Networks = 3, App = 4 };

struct Position
{
    int section = -1;
    int row = -1;
    bool operator==(const Position &) const = default;
};

// Model "zkw2" shows every section; any other model leaves out the dongle and the auto-shutdown row.
bool isFullModel(const QString &model);
int sectionCount(const QString &model);
int rowCount(const QString &model, int displayedSection, int networks);
// The logical position of a displayed one; section -1 when outside the table.
Position logical(const QString &model, int displayedSection, int displayedRow, int networks);
int displayedSection(const QString &model, int logicalSection);
QString header(int logicalSection);

// What one cell shows.
struct Cell
{
    QString text;
    QString detail;
    bool subtitle = false; // the App section's style: detail under the text
    bool disclosure = false;
    bool highlight = false; // the row reacts to a tap
    bool centred = false;
    bool checkmark = false;
    QString image; // at the left
    QString controlImage; // at the right (battery)
    bool hasSwitch = false;
    bool switchOn = false;
    QString signalImage;
    QString lockImage;
    bool forgetButton = false;
};

struct Inputs
{
    const RouterInfo *info = nullptr; // none while loading
    qint64 cacheSize = -1;
    qint64 freeSpace = -1;
    bool showHiddenFiles = true;
    QString bundleVersion;
};

Cell cell(const Inputs &inputs, const Position &position);
QString batteryImage(int battery);
QString signalImage(int signal);
// The network list as shown: the reader's upstream network first, the rest in scan order.
AccessPointList withUpstreamFirst(AccessPointList list, const QString &upstream);
// Bytes of every file below `path`, subfolders included; 0 for a missing folder.
quint64 calculateUsageOfPath(const QString &path);

} // namespace SettingsTable

#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <memory>

// The current reader. Replaced on the main thread only, never changed once shared, so a worker may
// keep and read the record it took at any time.
struct ServerItem
{
    int serverType = 1; // 1: a discovered reader
    QString title; // its SSID; empty while it is absent
    QString name; // its IPv4 address
    QString ip; // its IPv4 address
    QString host; // "http://%@:8080" of the address
    QString path;
    QString username = QStringLiteral("admin");
    QString password; // empty until the user gives one at a login pop-up
    int port = 8080;

    // Run-time state.
    int apiLevel = 1; // 2 for model "zkw2"
    QString model;
    bool loggedIn = false;
    bool skipSecuredUSBVerification = false;
    bool kavessaPlus = false;
    QDateTime timestamp; // time of its last reply
};

// Shared records are never changed: a change makes a changed copy and puts it in place.
using ServerItemPtr = std::shared_ptr<const ServerItem>;
Q_DECLARE_METATYPE(ServerItemPtr)

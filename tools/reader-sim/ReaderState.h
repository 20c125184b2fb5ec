#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// One network the reader sees in a scan. A non-empty password is the one joining must give.
struct ScannedNetwork
{
    QString ssid;
    QString security = QStringLiteral("NONE"); // wire word: NONE, WEP, WPA, WPA2 ...
    int signal = 50;
    QString password;
};

// Everything a reader remembers; set commands change it and it is saved as JSON.
struct ReaderSettings
{
    QString ssid = QStringLiteral("Zembrik-Reader");
    QString model = QStringLiteral("zkw2");
    QString firmwareVersion = QStringLiteral("4.5.0");
    bool visible = true;
    int channel = 6;
    QString security = QStringLiteral("wpa2"); // none, wep, wpa, wpa2, wpa2_mixed
    QString wpa2Password = QStringLiteral("zembrik-1234");
    int shutdownTime = 30;
    int battery = 3;

    QString upstreamSsid;
    QString upstreamPassword;
    bool upstreamSecured = false;
    bool upstreamConnected = false;
    QList<ScannedNetwork> scan;
    QStringList stored;

    QString g3User, g3Pass, g3Apn, g3Pin, g3Dial;

    QString systemTime;
    int reboots = 0;
    int syncs = 0;

    QString usbPassword;
    int usbStatus = 0; // 0 no lock, 1 locked, 2 unlocked

    static ReaderSettings defaults();
    QJsonObject toJson() const;
    // Keys missing from `json` keep the value already held.
    void merge(const QJsonObject &json);
};

// Reads one request text and answers it the way the reader does, changing `settings`.
class CommandProcessor
{
public:
    explicit CommandProcessor(ReaderSettings &settings) : m_settings(settings) { }

    struct Result
    {
        QByteArray reply; // empty: the request is not answered at all
        bool changed = false;
    };
    // `secured` is true on the TLS channel, the only one that serves the USB lock commands.
    Result handle(const QByteArray &request, bool secured);

private:
    QByteArray get(const QStringList &keys, bool secured) const;
    QByteArray set(const QList<QPair<QString, QString>> &fields, bool secured, bool *changed);
    QByteArray remove(const QList<QPair<QString, QString>> &fields, bool *changed);
    bool setOne(const QString &key, const QString &value, const QString &extra, bool secured);

    ReaderSettings &m_settings;
};

// key="value" fields of a set or remove command, in order.
QList<QPair<QString, QString>> parseFields(const QString &text);

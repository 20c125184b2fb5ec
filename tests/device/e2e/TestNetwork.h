#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// Two network namespaces of the test's own, "phone" and "reader", joined by a veth pair:
// the phone end "wlzk0" has 198.18.0.1/24, the reader end "rdzk0" 198.18.0.2/24 and any extra
// reader addresses 198.18.0.3, .4 ... Nothing reaches the host's network. Each namespace is held
// open by a sleeping process that dies with the test; without root a user namespace is used.
class TestNetwork
{
public:
    enum Side { Phone, Reader };

    struct Result
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Answers nullptr and says why when namespaces cannot be made here.
    static std::unique_ptr<TestNetwork> create(int readerAddresses, QString *whyNot);
    ~TestNetwork();

    // Run inside a user namespace: the test's root is not the host's root here.
    bool usesUserNamespace() const { return m_userNamespace; }

    static QString phoneAddress() { return QStringLiteral("198.18.0.1"); }
    static QString readerAddress(int index = 0) { return QStringLiteral("198.18.0.%1").arg(index + 2); }
    static QString phoneInterface() { return QStringLiteral("wlzk0"); }

    // Adds an interface with `address`/24 to the phone's namespace that leads nowhere (a veth
    // pair with both ends there; the peer has no address).
    bool addPhoneDeadEnd(const QString &name, const QString &address, QString *error) const;

    // Runs a shell script inside a namespace; false (with its error output) when it fails.
    bool shell(Side side, const QString &script, QString *error) const;

    // Starts `program` inside a namespace; the process dies with the test.
    std::unique_ptr<QProcess> start(Side side, const QString &program, const QStringList &args) const;
    // Runs `program` inside a namespace to its end (killed after `timeoutMs`).
    Result run(Side side, const QString &program, const QStringList &args, int timeoutMs = 60000) const;

private:
    TestNetwork() = default;
    static std::unique_ptr<TestNetwork> build(int readerAddresses, bool userNamespace, QString *whyNot);
    QStringList enter(Side side) const;

    bool m_userNamespace = false;
    std::unique_ptr<QProcess> m_phoneHolder;
    std::unique_ptr<QProcess> m_readerHolder;
};

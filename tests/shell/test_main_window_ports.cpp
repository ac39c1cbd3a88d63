// The port list on the connection page: entries that name the adapter, the
// list following ports that come and go while no port is open, and the port
// used last chosen again.

#include "MainWindowHarness.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace kavel {
namespace {

// Builds a USB adapter entry with every descriptive field filled, so its text gets the
// description, manufacturer, vendor:product pair and serial after the name; the location is the
// name under /dev.
PortEntry Usb(const char* name) {
    PortEntry p;
    p.name = QString::fromLatin1(name);
    p.location = QStringLiteral("/dev/") + p.name;
    p.description = QStringLiteral("FT232R USB UART");
    p.manufacturer = QStringLiteral("FTDI");
    p.vendorId = 0x0403;
    p.productId = 0x6001;
    p.serialNumber = QStringLiteral("A50285BI");
    return p;
}

// Builds an entry with only a name and location, whose text is just the name, as the ttyS0 check
// shows.
PortEntry Plain(const char* name) {
    PortEntry p;
    p.name = QString::fromLatin1(name);
    p.location = QStringLiteral("/dev/") + p.name;
    return p;
}

// A window whose port list the test makes: ports plugged in and pulled out
// between looks.
class PortListTest : public MainWindowTest {
public:
    // The lister is set before any look, then Look runs once, so every test starts with ttyS0 and
    // demo listed and ttyS0 chosen. The lambda reads ports at each refresh, so Plug and Pull take
    // effect only on the next Look or timer tick, and OrderPorts decides the order, not the order
    // in ports.
    PortListTest() {
        form->SetPortLister([this] { return OrderPorts(ports); });
        ports = {Plain("ttyS0"), DemoPortEntry()};
        Look();
    }
    QComboBox* Combo() { return Find<QComboBox>("cbPort"); }
    // The port names behind the entries, in order.
    QStringList Names() {
        QStringList names;
        for (int i = 0; i < Combo()->count(); ++i)
            names << Combo()->itemData(i).toString();
        return names;
    }
    // An empty string stands for no selection, when currentIndex is -1.
    QString Chosen() {
        const int i = Combo()->currentIndex();
        return i < 0 ? QString() : Combo()->itemData(i).toString();
    }
    // The user picks a port from the list.
    void Pick(const QString& name) {
        // indexOf gives -1 for a name not listed; the ASSERT then returns from this helper only,
        // failing the test with the port's name.
        const int i = Names().indexOf(name);
        ASSERT_GE(i, 0) << name.toStdString();
        Combo()->setCurrentIndex(i);
        // setCurrentIndex alone does not emit activated, which Qt fires only on user interaction;
        // emitting it by hand makes the window treat the change as the user's own pick.
        emit Combo()->activated(i);
    }
    // Prepending does not decide the list order, since OrderPorts sorts on every look.
    void Plug(const PortEntry& p) { ports.prepend(p); }
    void Pull(const QString& name) {
        // Removes every entry of that name; a name not present leaves ports unchanged.
        ports.removeIf([&](const PortEntry& p) { return p.name == name; });
    }
    void Look() { form->RefreshPorts(); }
    // Writes the key the window reads for the port used last, so a test can stage one left by an
    // earlier run.
    static void Remember(const QString& port) {
        QSettings(QStringLiteral("Kavel"), QStringLiteral("Kavel"))
            .setValue(QStringLiteral("window/lastPort"), port);
    }

    // The ports the lister reports; changes reach the window only through a look.
    QList<PortEntry> ports;
};

TEST_F(PortListTest, EntriesNameTheAdapterUsbFirstDemoLast) {
    Plug(Usb("ttyUSB0"));
    Look();
    // ttyUSB0 was plugged after ttyS0 yet comes first, and demo stays last.
    EXPECT_EQ(Names(), (QStringList{"ttyUSB0", "ttyS0", "demo"}));
    EXPECT_EQ(Combo()->itemText(0),
              QStringLiteral("ttyUSB0 — FT232R USB UART (FTDI, USB 0403:6001, серийный A50285BI)"));
    EXPECT_EQ(Combo()->itemText(1), QStringLiteral("ttyS0"));
    // The entry's text is not the name that is opened.
    Combo()->setCurrentIndex(2);
    Click("bConnectDev");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_TRUE(form->Session().IsConnected());
}

TEST_F(PortListTest, TheListFollowsPortsComingAndGoingAndKeepsTheChoice) {
    struct Step {
        const char* what;
        std::function<void(PortListTest&)> act;
        QStringList names;
        const char* chosen;
    };
    // Steps run in order on one window, so each expectation depends on the state the earlier steps
    // left.
    const Step steps[] = {
        {"at start the first is chosen", [](PortListTest&) {}, {"ttyS0", "demo"}, "ttyS0"},
        {"the user picks the demo",
         [](PortListTest& t) { t.Pick(QStringLiteral("demo")); },
         {"ttyS0", "demo"},
         "demo"},
        {"an adapter plugged in comes first; the choice stays",
         [](PortListTest& t) { t.Plug(Usb("ttyUSB0")); },
         {"ttyUSB0", "ttyS0", "demo"},
         "demo"},
        {"a second one is ordered by number",
         [](PortListTest& t) {
             // ttyUSB10 is plugged before ttyUSB2, yet ttyUSB2 comes first: the order follows the
             // number, while as text "10" would sort before "2".
             t.Plug(Usb("ttyUSB10"));
             t.Plug(Usb("ttyUSB2"));
         },
         {"ttyUSB0", "ttyUSB2", "ttyUSB10", "ttyS0", "demo"},
         "demo"},
        {"the user picks an adapter",
         [](PortListTest& t) { t.Pick(QStringLiteral("ttyUSB2")); },
         {"ttyUSB0", "ttyUSB2", "ttyUSB10", "ttyS0", "demo"},
         "ttyUSB2"},
        {"another one pulled out: dropped, the choice stays",
         [](PortListTest& t) { t.Pull(QStringLiteral("ttyUSB0")); },
         {"ttyUSB2", "ttyUSB10", "ttyS0", "demo"},
         "ttyUSB2"},
        {"the chosen one pulled out: dropped, the first chosen",
         [](PortListTest& t) { t.Pull(QStringLiteral("ttyUSB2")); },
         {"ttyUSB10", "ttyS0", "demo"},
         "ttyUSB10"},
        {"every serial port gone: the demo stays",
         [](PortListTest& t) {
             t.Pull(QStringLiteral("ttyUSB10"));
             t.Pull(QStringLiteral("ttyS0"));
         },
         {"demo"},
         "demo"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(*this);
        // Look runs after each act, even the empty first one, so the list shows the ports as the
        // step left them.
        Look();
        EXPECT_EQ(Names(), s.names);
        EXPECT_EQ(Chosen(), QString::fromLatin1(s.chosen));
    }
}

TEST_F(PortListTest, APortTypedByHandStaysTyped) {
    // Text typed into the editable combo, matching no entry; the refresh below must not replace
    // it.
    Combo()->setEditText(QStringLiteral("/dev/pts/9"));
    Plug(Usb("ttyUSB0"));
    Look();
    EXPECT_EQ(Names(), (QStringList{"ttyUSB0", "ttyS0", "demo"}));
    EXPECT_EQ(Combo()->currentText(), QStringLiteral("/dev/pts/9"));
    // Connecting opens the typed name (nothing there: the cause says so).
    Click("bConnectDev");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("/dev/pts/9"))) << messages[0].toStdString();
}

TEST_F(PortListTest, ThePortUsedLastIsChosenWhenItIsThere) {
    Remember(QStringLiteral("ttyUSB1"));
    Look(); // not there: the choice stays
    EXPECT_EQ(Chosen(), QStringLiteral("ttyS0"));
    Plug(Usb("ttyUSB1"));
    Look();
    EXPECT_EQ(Chosen(), QStringLiteral("ttyUSB1"));

    // Once the user picked one, theirs counts.
    Pick(QStringLiteral("ttyS0"));
    // After the user's pick, pulling and plugging the remembered port again must not take the
    // choice back from ttyS0.
    Pull(QStringLiteral("ttyUSB1"));
    Look();
    Plug(Usb("ttyUSB1"));
    Look();
    EXPECT_EQ(Chosen(), QStringLiteral("ttyS0"));
}

TEST_F(PortListTest, ConnectingRemembersThePortForTheNextRun) {
    Pick(QStringLiteral("demo"));
    Click("bConnectDev");
    ASSERT_TRUE(form->Session().IsConnected());
    Click("bClosePort");
    // A failed connection is not remembered.
    Pick(QStringLiteral("ttyS0"));
    // The typed path replaces ttyS0 and cannot be opened, so the connection fails and demo must
    // remain the remembered port.
    Combo()->setEditText(QStringLiteral("/nonexistent/kavel-port"));
    Click("bConnectDev");
    ASSERT_FALSE(form->Session().IsConnected());

    // A second window over the same settings stands for the next run; it needs its own lister and
    // a refresh before its choice can be read.
    MainWindow next(&MakeFramePort, pauser);
    next.SetPortLister([this] { return OrderPorts(ports); });
    next.RefreshPorts();
    auto* combo = next.findChild<QComboBox*>(QStringLiteral("cbPort"));
    ASSERT_NE(combo, nullptr);
    // demo, not ttyS0 nor the typed path: only the connection that succeeded was stored.
    EXPECT_EQ(combo->itemData(combo->currentIndex()).toString(), QStringLiteral("demo"));
}

// What the window remembers is saved by replacing its settings file: a
// device standing in its place (here a null device of the test's own) is
// not replaced by a file, and the window works on.
TEST_F(PortListTest, ASettingsFileThatIsADeviceIsLeftAsItIs) {
    // Any file left at the settings path is removed first, since mknod fails on an existing path.
    const QString file = QSettings(QStringLiteral("Kavel"), QStringLiteral("Kavel")).fileName();
    QFile::remove(file);
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (::mknod(QFile::encodeName(file).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here (needs root)";
    Pick(QStringLiteral("demo"));
    Click("bConnectDev");
    ASSERT_TRUE(form->Session().IsConnected());
    Click("bClosePort");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The path is still a character device after the connect that saves the last port.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // Removes the node so later tests find no device at the settings path.
    QFile::remove(file);
}

TEST_F(PortListTest, TheListStaysStillWhileAPortIsOpen) {
    // PortTimer drives the periodic looks; emitting timeout below runs one look at once instead of
    // waiting kPortLookMs.
    auto* timer = Find<QTimer>("PortTimer");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), MainWindow::kPortLookMs);

    Pick(QStringLiteral("demo"));
    Click("bConnectDev");
    ASSERT_TRUE(form->Session().IsConnected());
    Plug(Usb("ttyUSB0"));
    // timeout is a private signal in Qt, so the emit passes its QPrivateSignal argument as {}.
    emit timer->timeout({});
    // With a port open the tick leaves the list alone: ttyUSB0 is not shown yet.
    EXPECT_EQ(Names(), (QStringList{"ttyS0", "demo"}));
    EXPECT_EQ(Chosen(), QStringLiteral("demo"));

    Click("bClosePort");
    emit timer->timeout({});
    // Once the port is closed, the next tick adds ttyUSB0 and keeps demo chosen.
    EXPECT_EQ(Names(), (QStringList{"ttyUSB0", "ttyS0", "demo"}));
    EXPECT_EQ(Chosen(), QStringLiteral("demo"));
}

} // namespace
} // namespace kavel

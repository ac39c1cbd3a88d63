// Saves pictures of the window at a given size on the pages an installer
// uses most (connection, an input, the touch keys, the voice messages),
// connected to the demo controller, and prints the window's least size and
// the pages that ask for more than the screen gives.
//
//   shot_pages [out-prefix] [width] [height] [all]   (default /tmp/pages 1024 600)
// all: every page of the tree instead of the four.
#include "BenchWindow.h"
#include "shell/LiveView.h"
#include "shell/MainWindow.h"
#include "shell/Navigation.h"

#include <QApplication>
#include <QStackedWidget>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString prefix =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/pages");

    kavel::MainWindow form;
    if (!kavel::bench::ShowConnected(form, kavel::bench::ShotSize(argc, argv, 2)))
        return 1;
    for (int i = 0; i < 3; ++i) {
        form.Live().Tick();
        kavel::bench::WaitIdle(form);
    }
    const QSize least = form.minimumSizeHint().expandedTo(form.minimumSize());
    std::printf("window %dx%d, least %dx%d\n", form.width(), form.height(), least.width(),
                least.height());
    auto* pages = form.findChild<QStackedWidget*>(QStringLiteral("pcMainPageControl"));
    for (const kavel::NavNode& node : kavel::NavigationNodes()) {
        QWidget* page = kavel::FindNavPage(pages, node.page);
        if (page && page->minimumSizeHint().width() > 560)
            std::printf("  %s asks for %d px\n", qPrintable(node.page),
                        page->minimumSizeHint().width());
    }
    bool saved = true;
    QStringList shown = {QStringLiteral("tsDevCon"), QStringLiteral("tsInp3"),
                         QStringLiteral("tsTouch"), QStringLiteral("tsVoiceMess")};
    if (argc > 4 && QLatin1String(argv[4]) == QLatin1String("all")) {
        shown.clear();
        for (const kavel::NavNode& node : kavel::NavigationNodes())
            if (!shown.contains(node.page))
                shown << node.page;
    }
    for (const QString& page : shown) {
        kavel::bench::ShowPage(form, page);
        const QString out = QStringLiteral("%1-%2-%3x%4.png")
                                .arg(prefix, page)
                                .arg(form.width())
                                .arg(form.height());
        saved = form.grab().save(out) && saved;
        std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
    }
    return saved ? 0 : 1;
}

// Saves pictures of the window at a given size on the pages an installer
// uses most (connection, an input, the touch keys, the voice messages),
// connected to the demo controller, and prints the window's least size and
// the pages that ask for more than the screen gives.
//
//   shot_pages [out-prefix] [width] [height] [all]   (default /tmp/pages 1024 600)
// all: every page of the tree instead of the four.
#include "BenchWindow.h"
#include "shell/MainForm.h"
#include "shell/Navigation.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>
#include <cstdlib>

namespace {

void Show(kavel::TMainForm& form, const QString& page) {
    auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const auto node = static_cast<std::size_t>((*it)->data(0, Qt::UserRole).toInt());
        if (kavel::NavigationNodes()[node].page == page) {
            tree->setCurrentItem(*it);
            break;
        }
    }
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString prefix =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/pages");
    const int width = argc > 2 ? std::atoi(argv[2]) : 1024;
    const int height = argc > 3 ? std::atoi(argv[3]) : 600;

    kavel::TMainForm form;
    form.resize(width, height);
    form.show();
    if (!kavel::bench::ConnectDemo(form)) {
        std::fprintf(stderr, "the demo controller did not answer\n");
        return 1;
    }
    for (int i = 0; i < 3; ++i) {
        form.Timer1Timer();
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
        Show(form, page);
        const QString out = QStringLiteral("%1-%2-%3x%4.png")
                                .arg(prefix, page)
                                .arg(form.width())
                                .arg(form.height());
        saved = form.grab().save(out) && saved;
        std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
    }
    return saved ? 0 : 1;
}

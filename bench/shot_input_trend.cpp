// A picture of an input page with its trend: the window connects to the
// built-in demo controller, shows the page of one input, polls for a while
// (the demo's levels drift) and saves what the window shows.
//
//   shot_input_trend [out.png] [seconds] [input]   (defaults /tmp/trend.png, 20, 1)
//
// Run it where there is a display, e.g. under xvfb-run.

#include "BenchWindow.h"
#include "image/SettingKeys.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/trend.png");
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    const int input = argc > 3 ? std::clamp(atoi(argv[3]), 1, 10) : 1;

    kavel::MainWindow form;
    if (!kavel::bench::ShowConnected(form))
        return 1;
    kavel::bench::ShowPage(form, kavel::InputPageName(input));

    // Thresholds as an installer would set them around the input's rest level.
    using kavel::InputField;
    form.findChild<QSlider*>(kavel::InputKey(input, InputField::HighBorder))->setValue(3000);
    form.findChild<QSlider*>(kavel::InputKey(input, InputField::LowBorder))->setValue(1000);

    QTimer::singleShot(seconds * 1000, &form, [&] {
        const bool saved = form.grab().save(out);
        std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(out));
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}

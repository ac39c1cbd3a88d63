#include "ConnectionPage.h"

#include "link/Connection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavel {

namespace {

template <typename W, typename... Args> W* Named(const char* name, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)...);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QPushButton* Button(const char* name, const char* text) {
    auto* b = Named<QPushButton>(name, QString::fromUtf8(text));
    b->setMinimumHeight(30);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

} // namespace

DevConPage::DevConPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsDevCon"));

    cbPort = Named<QComboBox>("cbPort");
    cbPort->setEditable(true);
    cbPort->setInsertPolicy(QComboBox::NoInsert);
    cbPort->setMinimumWidth(220);
    bConnectDev = Button("bConnectDev", "Подключиться к устройству");
    bClosePort = Button("bClosePort", "Разорвать связь с устройством");
    lPortStat = Named<QLabel>("lPortStat", QString::fromUtf8(kPortClosedText));
    lIsDevFind = Named<QLabel>("lIsDevFind", QString::fromUtf8(kDeviceAbsentText));
    eSerialNum = Named<QLineEdit>("eSerialNum");
    eSerialNum->setReadOnly(true);
    eSerialNum->setMinimumWidth(120);

    bDefParams = Button("bDefParams", "Установка конфигурации по умолчанию");
    bOpenProj = Button("bOpenProj", "Открыть проект");
    bSaveProj = Button("bSaveProj", "Сохранить проект");
    bReadProj = Button("bReadProj", "Вычитать проект из устройства");
    bLoadProj = Button("bLoadProj", "Загрузить проект в устройство");
    bFrmUpdate = Button("bFrmUpdate", "Обновление ПО");
    cbVerifyWrite =
        Named<QCheckBox>("cbVerifyWrite", QStringLiteral("Проверять запись чтением из устройства"));
    cbVerifyWrite->setChecked(true);
    bCompareDev = Button("bCompareDev", "Сравнить с устройством");

    auto* link = Named<QGroupBox>("gbDevCon", QStringLiteral("Подключение к устройству"));
    auto* linkGrid = new QGridLayout(link);
    linkGrid->setHorizontalSpacing(12);
    linkGrid->setVerticalSpacing(10);
    auto* portCaption = Named<QLabel>("lPortCaption", QStringLiteral("Порт"));
    portCaption->setBuddy(cbPort);
    auto* serialCaption = Named<QLabel>("lSerialCaption", QStringLiteral("Серийный номер"));
    serialCaption->setBuddy(eSerialNum);
    linkGrid->addWidget(portCaption, 0, 0);
    linkGrid->addWidget(cbPort, 0, 1);
    linkGrid->addWidget(bConnectDev, 1, 0, 1, 2);
    linkGrid->addWidget(bClosePort, 2, 0, 1, 2);
    linkGrid->addWidget(lPortStat, 3, 0);
    linkGrid->addWidget(lIsDevFind, 3, 1);
    linkGrid->addWidget(serialCaption, 4, 0);
    linkGrid->addWidget(eSerialNum, 4, 1);
    linkGrid->setColumnStretch(1, 1);

    auto* project = Named<QGroupBox>("gbProject", QStringLiteral("Проект"));
    auto* projectBox = new QVBoxLayout(project);
    projectBox->setSpacing(8);
    for (QPushButton* b : {bDefParams, bOpenProj, bSaveProj, bReadProj, bLoadProj})
        projectBox->addWidget(b);
    projectBox->addWidget(cbVerifyWrite);
    projectBox->addWidget(bCompareDev);
    projectBox->addWidget(bFrmUpdate);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    columns->addWidget(link, 1, Qt::AlignTop);
    columns->addWidget(project, 1, Qt::AlignTop);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->addLayout(columns);
    page->addStretch(1);
}

void DevConPage::SetPortNames(const QStringList& names) {
    cbPort->clear();
    cbPort->addItems(names);
    cbPort->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

void DevConPage::ShowLinkState(const LinkState& link) {
    lPortStat->setText(link.PortLabelText());
    lIsDevFind->setText(link.DeviceLabelText());
    // Empty after a failed identification: no reply, no number.
    eSerialNum->setText(link.serial);
}

} // namespace kavel

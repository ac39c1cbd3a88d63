#pragma once
// The GSM parameters: the general page and one page per connection.

#include "PageKit.h"

namespace kavel {

class GsmGeneralPage : public PageBase {
    Q_OBJECT
public:
    explicit GsmGeneralPage(QWidget* parent = nullptr);
};

// Connection n (1-10): the telephone number and the event sources of its calls and SMS.
class ConnectionPage : public PageBase {
    Q_OBJECT
public:
    ConnectionPage(int n, QWidget* parent = nullptr);
};

} // namespace kavel

#pragma once

#include "platform/ui/ViewController.h"

class ConfigurationView;

// The device settings screen: pushed on a phone, a form sheet with a Close button on a tablet.
class ConfigurationVC : public ViewController
{
    Q_OBJECT
public:
    explicit ConfigurationVC(QWidget *parent = nullptr);
    ~ConfigurationVC() override;

    ConfigurationView *configurationView() const { return m_view; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onClose();

    ConfigurationView *m_view = nullptr;
};

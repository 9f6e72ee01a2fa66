#pragma once

#include "HandheldTransport.h"

#include <QMutex>

struct hid_device_;

// A USB handheld device through hidapi (hidraw backend). A desk user needs
// read and write access to the device node: packaging/ carries the udev
// rule that grants it.
class HidTransport : public IHandheldTransport {
public:
    HidTransport();
    ~HidTransport() override;
    HidTransport(const HidTransport &) = delete;
    HidTransport &operator=(const HidTransport &) = delete;

    bool attached(quint16 vendorId, quint16 productId) override;
    bool write(const THandheldReport &report) override;
    std::optional<THandheldReport> readInputReport() override;
    QString productName() override;

private:
    void close();
    QMutex FMutex;
    hid_device_ *FDevice = nullptr;
    QString FProductName;
};

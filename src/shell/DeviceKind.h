#pragma once

// The kinds of device whose screens need extra margins, decided from the screen's pixel size and platform.
struct DeviceKind {
    int width = 0;   // pixels
    int height = 0;  // pixels
    bool onIPhonePlatform = false;

    // Height over width in single precision; 0 for an empty screen.
    float Ratio() const;

    // A notched tall phone: the iPhone platform and a ratio strictly above 2.
    bool IsIPhoneX() const;
    // A tall, high-resolution screen: at least 2000 pixels high and a ratio of at least 2.
    bool IsLongPortrait() const;
    // Tablet proportions: a ratio below 1.5.
    bool IsTablet() const;
};

// Insets of the rectangle that holds all screens, in canvas units.
struct ScreenMargins {
    float side = 0;
    float top = 0;
    float bottom = 0;

    static ScreenMargins For(const DeviceKind& device, bool topBannerIsOn, bool bottomBannerIsOn);
};

/*
 * Each press steps the volume through AudioManager and then redraws the pictures from the level it
 * reports, so the button keeps no level of its own.
 */
#include "shell/SoundButton.h"

#include "shell/AudioManager.h"

void SoundButton::OnStart() {
    _self = GetComponent<platform::Button>();
    if (_self) {
        _self->onClick.Add([this] {
            AudioManager::UpdateVolume();
            UpdateImage();
        });
    }
    UpdateImage();
}

void SoundButton::UpdateImage() {
    const int v = AudioManager::Volume();
    // Dimming everything first lets a drop from 3 to 0 clear marks lit earlier.
    for (platform::Group* group : {_bodyImage, _image1, _image2, _image3}) {
        if (group) group->SetAlpha(TRANSLUCENT);
    }
    auto light = [](platform::Group* group) {
        if (group) group->SetAlpha(1.0f);
    };
    if (v >= 1) {
        light(_bodyImage);
        light(_image1);
    }
    if (v >= 2) light(_image2);
    if (v >= 3) light(_image3);
}

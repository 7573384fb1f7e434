#pragma once

#include <cstdint>
#include <memory>

#include "base/AppContext.h"
#include "platform/Component.h"
#include "platform/Pictures.h"
#include "platform/widgets/Text.h"
#include "records/data/DataManager.h"
#include "shell/LocalizeData.h"

// The saved data's place in the scene. Created first, it makes the DataManager (which reads the history and
// the player's record), owns the bilingual text table and keeps the local player's icon picture in step
// with the record's icon number. Screens reach it as DataManagerComponent::I.
class DataManagerComponent : public platform::Component {
  public:
    static inline base::AppField<DataManagerComponent*> I{nullptr};

    // The text table of the running scene, or a table of its own before one exists (tools, early errors).
    static const LocalizeData& Texts();

    // The picture of an icon number ("UserIcon/icon" + number); null when there is none.
    const platform::Picture* GetIcon(int32_t index) const;
    const platform::Picture* GetMyIcon() const { return loadedIcon; }

    LocalizeData localizeData;
    const platform::Picture* loadedIcon = nullptr;

  protected:
    void OnCreate() override;
    void OnDestroy() override;

  private:
    std::unique_ptr<DataManager> dataManager;
};

// Sets its label's text from the text table once, when it starts; a key without text leaves the label alone.
class LocalizeText : public platform::Component {
  public:
    LocalizeText() = default;
    explicit LocalizeText(Const::LocalizeKey textKey) : key(textKey) {}

    Const::LocalizeKey key = Const::LocalizeKey::OK;
    platform::Text* text = nullptr;

  protected:
    void OnStart() override;
};

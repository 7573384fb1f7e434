/*
 * Adds the player's screens to the frame through each feature's own scene builder, and gives the
 * modal manager its configuration dialog template.
 */
#include "app/PlayerScreens.h"

#include "online/PutPieceScene.h"
#include "records/RecordsScene.h"
#include "shell/SettingsScene.h"

namespace AppScene {

void BuildPlayerScreens(platform::Node& frame) {
    PutPieceScene::BuildPutPiece(frame);
    RecordsScene::BuildResult(frame);
    RecordsScene::BuildGameRecord(frame);
    SettingsScene::BuildSetting(frame);
}

void SetPlayerDialogs(ModalManager& modals) {
    modals._configModal = SettingsScene::ConfigTemplate();
}

}  // namespace AppScene

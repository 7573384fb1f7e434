#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/AppContext.h"
#include "online/PieceSetup.h"
#include "online/PutPiece.h"
#include "online/PutPieceBoard.h"
#include "online/PutPieceDescription.h"
#include "platform/Animator.h"
#include "platform/Pictures.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Group.h"
#include "platform/widgets/Text.h"
#include "shell/Const.h"
#include "shell/Screens.h"
#include "shell/View.h"

// The starting layout: the player puts his six pieces on the six cells of his two home rows (slots 0-2 the
// front row, 3-5 the back row, each left to right), takes them back or swaps them, and stores the layout when
// he goes on to matching. The screen shows the layout stored last time; leaving by the back button keeps it.
class PutPieceView : public View, public IPutPieceView {
  public:
    // The mode chosen on the title screen, read by the friend and matching screens.
    static inline base::AppField<Const::GameMode> GameMode{Const::GameMode::None};
    // Starts a match against the computer once the layout is stored (the app wires it): that match goes from
    // here straight to the match screen.
    static inline base::AppField<std::function<void()>> StartComputerMatch;

    PutPieceView() { _viewType = Const::View::PutPiece; }

    void SetGameMode(Const::GameMode mode) override { GameMode = mode; }
    void Open() override;
    platform::Button* BackControl() override { return _toTitleViewButton; }

    // Puts piece `id` on cell `index` (the piece leaves the tray).
    void PutPiece(int32_t id, int32_t index);
    // The piece on cell `index` goes back to the tray.
    void RemovePiece(int32_t index);
    // The first tray button of piece `id`, or null.
    ::PutPiece* GetPieceByID(int32_t id) const;
    void HighlightBoard();
    void ResetHighlight();
    void ResetView();
    // The counter "<size=40>N</size> / 6"; the match button usable, and fully opaque, only with six placed.
    void ShowMatchButton();
    // The stored layout on the board. One that cannot be read leaves the board empty (it is logged and set
    // aside by the saved data).
    void LoadPieceLayout();
    // Stores the occupied cells in slot order, one "slot,kind" line each.
    void SavePieceLayout();
    void ShowHelp();
    // Shows entry `index` of putPieceDescriptions in the heading and explanation labels.
    void UpdateTitleAndDescription(int32_t index);

    int32_t selectedID() const { return setup.selectedID; }
    const PieceSetup& Setup() const { return setup; }

    platform::Button* _toTitleViewButton = nullptr;
    platform::Button* _toMatchLoadingViewButton = nullptr;
    platform::Button* _openPieceHelpButton = nullptr;
    // Piece picture by kind, Villager (0) to Teller (5).
    std::vector<const platform::Picture*> pieceSprites;
    // The six setup cells; list position = slot.
    std::vector<PutPieceBoard*> boards;
    // The tray, one button per kind.
    std::vector<::PutPiece*> pieces;
    // One per tray button, by kind; states "Selected" and "UnSelected".
    std::vector<platform::Animator*> piecesAnim;
    // The match button's group; taken from the match button when the component is created.
    platform::Group* buttonCanvasGroup = nullptr;
    platform::Text* title = nullptr;
    platform::Text* description = nullptr;
    platform::Text* countText = nullptr;
    std::vector<PutPieceDescription> putPieceDescriptions;

  protected:
    void OnCreate() override;
    void OnUpdate(float dt) override;

  private:
    void TouchTray(int32_t id);
    void TouchHighlight(int32_t index);
    void TouchCell(int32_t index);
    void StartMatch();
    void Trigger(int32_t id, const char* trigger);
    // Draws the cells and the tray from the placement state.
    void Refresh();

    PieceSetup setup;
};

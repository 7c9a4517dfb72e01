/*
 * Keeps the one platform that message boxes and debug output go through, with a headless one as
 * fallback when none is installed. ShowBox packs its arguments into a request for whichever
 * platform is current at that moment, and DefaultAnswer works out the reply for a platform that
 * cannot ask anybody.
 */
#include "platform/platform.h"

#include "platform/headless_platform.h"

static Platform* g_platform = nullptr;

static Platform& DefaultPlatform() {
    // Built on first use, so it is ready even for a call made while other static objects are still
    // being constructed.
    static HeadlessPlatform headless;
    return headless;
}

Platform& CurrentPlatform() {
    return g_platform ? *g_platform : DefaultPlatform();
}

void SetPlatform(Platform* platform) {
    // The platform is not owned and must stay alive while installed; null brings the headless
    // fallback back.
    g_platform = platform;
}

Platform* InstalledPlatform() {
    // Null while the fallback is in use, unlike CurrentPlatform, so the value can be saved and
    // later handed back to SetPlatform.
    return g_platform;
}

MsgResult DefaultAnswer(const MessageBoxRequest& request) {
    static constexpr MsgResult kOk[] = {MsgResult::Ok};
    static constexpr MsgResult kOkCancel[] = {MsgResult::Ok, MsgResult::Cancel};
    static constexpr MsgResult kRetryCancel[] = {MsgResult::Retry, MsgResult::Cancel};
    static constexpr MsgResult kYesNo[] = {MsgResult::Yes, MsgResult::No};
    static constexpr MsgResult kYesNoCancel[] = {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    static constexpr MsgResult kSaveDiscardCancel[] = {MsgResult::Save, MsgResult::Discard,
                                                       MsgResult::Cancel};
    // These starting values serve the Ok box and also any value the switch does not list.
    const MsgResult* buttons = kOk;
    int count = 1;
    switch (request.buttons) {
        case MsgButtons::Ok:
            break;
        case MsgButtons::OkCancel:
            buttons = kOkCancel, count = 2;
            break;
        case MsgButtons::RetryCancel:
            buttons = kRetryCancel, count = 2;
            break;
        case MsgButtons::YesNo:
            buttons = kYesNo, count = 2;
            break;
        case MsgButtons::YesNoCancel:
            buttons = kYesNoCancel, count = 3;
            break;
        case MsgButtons::SaveDiscardCancel:
            buttons = kSaveDiscardCancel, count = 3;
            break;
    }
    // A default past the last button falls back to the first, as the Windows box does.
    const int index =
        request.defaultButton >= 0 && request.defaultButton < count ? request.defaultButton : 0;
    // The index counts from 0 in the order of the arrays: for YesNoCancel, 2 gives Cancel, while 3
    // or -1 gives Yes.
    return buttons[index];
}

MsgResult ShowBox(MsgOwner owner, const std::string& caption, const std::string& text,
                  MsgButtons buttons, MsgIcon icon) {
    MessageBoxRequest request;
    request.owner = owner;
    request.text = text;
    request.caption = caption;
    request.buttons = buttons;
    request.icon = icon;
    return CurrentPlatform().ShowMessageBox(request);
}

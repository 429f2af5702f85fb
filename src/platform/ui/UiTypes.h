/*
 * Declares the single call that makes the UI components known to the type registry.
 */
#pragma once

namespace outpost {

class AppContext;
void RegisterUiTypes(AppContext& app);

}  // namespace outpost

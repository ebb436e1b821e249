; The installer's and the uninstaller's own texts, in English and in Traditional Chinese. The
; variables in them ($1, $2...) are those of the place that shows the text, read when it shows.
; The program's texts (the reasons a value is refused, say) are the program's own, in English.

LangString LogHeaderSetup ${LANG_ENGLISH} "${PRODUCT} setup ${VERSION_TEXT}: $0"
LangString LogHeaderSetup ${LANG_TRADCHINESE} "${PRODUCT} 安裝程式 ${VERSION_TEXT}：$0"
LangString LogHeaderUninstall ${LANG_ENGLISH} "${PRODUCT} uninstall ${VERSION_TEXT}: $0"
LangString LogHeaderUninstall ${LANG_TRADCHINESE} "${PRODUCT} 解除安裝程式 ${VERSION_TEXT}：$0"

LangString OptionsNotChecked ${LANG_ENGLISH} "The installer's options could not be checked (exit code $1). Nothing was installed."
LangString OptionsNotChecked ${LANG_TRADCHINESE} "無法檢查安裝程式的選項（結束代碼 $1），未安裝任何項目。"
LangString SettingsNotStored ${LANG_ENGLISH} "The settings given could not be stored (exit code $1): $2"
LangString SettingsNotStored ${LANG_TRADCHINESE} "無法儲存所給的設定（結束代碼 $1）：$2"

LangString ServiceStopped ${LANG_ENGLISH} "The service ${SERVICE_NAME} was stopped for the upgrade."
LangString ServiceStopped ${LANG_TRADCHINESE} "已為升級停止服務 ${SERVICE_NAME}。"
LangString ServiceNotStarted ${LANG_ENGLISH} "The service ${SERVICE_NAME} did not start again (exit code $1): $2"
LangString ServiceNotStarted ${LANG_TRADCHINESE} "服務 ${SERVICE_NAME} 未能再次啟動（結束代碼 $1）：$2"
LangString WindowNotEnded ${LANG_ENGLISH} "A running bridge window did not end, so nothing was replaced: $2"
LangString WindowNotEnded ${LANG_TRADCHINESE} "執行中的 bridge 視窗未結束，因此未取代任何檔案：$2"
LangString FileInUse ${LANG_ENGLISH} "$INSTDIR\$R0 is in use by a program that is still running (a bridge started from a command prompt or a script, say), so nothing was replaced. End it and run the installer again."
LangString FileInUse ${LANG_TRADCHINESE} "$INSTDIR\$R0 仍被執行中的程式使用（例如從命令提示字元或指令碼啟動的 bridge），因此未取代任何檔案。請結束該程式後再執行安裝程式。"
LangString WindowStartedAgain ${LANG_ENGLISH} "The bridge window was started again."
LangString WindowStartedAgain ${LANG_TRADCHINESE} "已再次啟動 bridge 視窗。"

LangString ServiceNotRemoved ${LANG_ENGLISH} "The service ${SERVICE_NAME} could not be removed (exit code $1), so the program stays: $2"
LangString ServiceNotRemoved ${LANG_TRADCHINESE} "無法移除服務 ${SERVICE_NAME}（結束代碼 $1），因此程式保留：$2"
LangString AskRemoveSettings ${LANG_ENGLISH} "Also remove the stored settings (port, card type, customer number, area codes, window place)?"
LangString AskRemoveSettings ${LANG_TRADCHINESE} "是否一併移除已儲存的設定（連接埠、卡片類型、客戶編號、區域碼、視窗位置）？"
LangString AskRemoveData ${LANG_ENGLISH} "Also remove the data folders with the card journal (guests' rooms and dates) and the traffic log APRO.LOG?$\r$\n$\r$\n$2$\r$\n$3"
LangString AskRemoveData ${LANG_TRADCHINESE} "是否一併移除資料資料夾，包括卡片日誌（房客的房號與日期）與通訊記錄 APRO.LOG？$\r$\n$\r$\n$2$\r$\n$3"
LangString KeptUserData ${LANG_ENGLISH} "Kept: $2 (the card journal and the traffic log APRO.LOG of this user's bridge); /REMOVEDATA removes it."
LangString KeptUserData ${LANG_TRADCHINESE} "保留：$2（此使用者的 bridge 的卡片日誌與通訊記錄 APRO.LOG）；/REMOVEDATA 可將其移除。"
LangString KeptServiceData ${LANG_ENGLISH} "Kept: $3 (the service's card journal, its traffic log APRO.LOG and service.log); /REMOVEDATA removes it."
LangString KeptServiceData ${LANG_TRADCHINESE} "保留：$3（服務的卡片日誌、通訊記錄 APRO.LOG 與 service.log）；/REMOVEDATA 可將其移除。"

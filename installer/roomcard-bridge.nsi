; The Windows installer: the program in Program Files, a Start menu entry and a start at logon
; for the installing user (with /ALLUSERS: for every user), an uninstaller that takes all of it
; away again. Both start the program in the user's data folder (--work-in-data-folder), where its
; traffic log can be written and found. The uninstaller removes the service first, then the
; files; the settings (the user's, every user's, the service's) stay unless asked
; (/REMOVESETTINGS, or a question in the dialog), and so do the data folders with the card
; journal and APRO.LOG (/REMOVEDATA, or a question), which it then names.
;
; An upgrade keeps the settings and replaces every file or none: the service stops and every
; running bridge window ends in order first, and a file still in use ends the run with nothing
; replaced. A window it ended is started again afterwards, unless the service is installed or
; /NOSTART is given. Texts in Traditional Chinese or English, by the display language or /LANG=.
;
; A silent install may store the settings of the installing user: /COM=3 /LISTEN=0.0.0.0
; /ALLOW=127.0.0.1,192.168.10.0/24 (commas, so that no value needs quotes). Every option is
; checked first, by the program's own rules (the console program from the installer's temporary
; folder); with a wrong one nothing is installed, the reason goes to standard error and to
; %TEMP%\RoomCardBridge-setup.log, and the exit code is 2. With /ALLUSERS they
; are stored for every user instead (HKEY_LOCAL_MACHINE\Software\RoomCard Bridge Defaults): each
; user's settings stay their own, and the program takes these into them at the user's first start,
; keeping any value the user already has. Never a password: a
; command line ends up in logs, so
; credentials are stored with roomcard-bridge-console.exe --credentials USER, the password on
; standard input.
;   makensis -DPROGRAM_EXE=<roomcard-bridge.exe> -DCONSOLE_EXE=<roomcard-bridge-console.exe> -DICON=<key_card.ico> -DOUTFILE=<setup.exe> -DVERSION=<x.y.z> "-X!include <program_version_text.nsh>" roomcard-bridge.nsi
; VERSION is the version's numbers, VERSION_TEXT the version with its commit (1.1.0+g467ff87).

Unicode true
; A 64-bit installer stub: the 32-bit default needs a WoW64 that a 64-bit-only Windows or wine lacks.
Target amd64-unicode
SetCompressor /SOLID lzma

!include FileFunc.nsh
!include LogicLib.nsh
!include x64.nsh

!define PRODUCT "RoomCard Bridge"
!define EXE_NAME "roomcard-bridge.exe"
; The console twin for headless use.
!define CONSOLE_EXE_NAME "roomcard-bridge-console.exe"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\RoomCardBridge"
!define SETTINGS_KEY "Form1"
; What a per-machine install stores for every user; apart from the service's key.
!define ALL_USERS_SETTINGS_KEY "Software\RoomCard Bridge Defaults"
!define SERVICE_NAME "RoomCardBridge"
!define SERVICE_KEY "SYSTEM\CurrentControlSet\Services\RoomCardBridge"
; The service's own settings, apart from each user's.
!define MACHINE_SETTINGS_KEY "Software\RoomCard Bridge"
; The data folders, under %LOCALAPPDATA% for a user and %ProgramData% for the service.
!define DATA_FOLDER "RoomCard Bridge"
; The program starts in the user's data folder, made by itself when absent.
!define START_OPTIONS "--work-in-data-folder"
; Where a run's errors are written, besides standard error, for whoever ran it silently.
!define SETUP_LOG "RoomCardBridge-setup.log"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION_TEXT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION_TEXT}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
; A file that cannot be written ends the install instead of being left as it was.
AllowSkipFiles off

; English unless the PC's display language is Traditional Chinese; /LANG=en or /LANG=zh-TW
; chooses. English first: the language NSIS itself falls back to.
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\TradChinese.nlf"
!include /CHARSET=UTF8 "${__FILEDIR__}\texts.nsh"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var AllUsers
Var ServiceWasRunning
Var WindowWasEnded

Function .onInit
    SetRegView 64
    ; The Start menu entry and the logon start belong to the user who installs, or with
    ; /ALLUSERS to every user of the PC; the settings stay each user's own either way.
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/ALLUSERS" $1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
        SetShellVarContext all
    ${Else}
        StrCpy $AllUsers 0
        SetShellVarContext current
    ${EndIf}
    Call ChooseLanguage
FunctionEnd

; The language chosen in .onInit holds from here on, in the dialog; a silent run begins with its
; section instead. Either way nothing has been copied yet.
Function .onGUIInit
    Call BeginRun
FunctionEnd

Function BeginRun
    Call StartLog
    Call CheckOptions
FunctionEnd

; The language of the dialogs, messages and log, chosen here rather than by NSIS: its own choice
; would give a Simplified Chinese Windows (zh-CN) the Traditional texts.
!macro ChooseLanguageFunction UN
Function ${UN}ChooseLanguage
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/LANG=" $1
    ${IfNot} ${Errors}
        ${If} $1 == "zh-TW"
            StrCpy $LANGUAGE ${LANG_TRADCHINESE}
            Return
        ${ElseIf} $1 == "en"
            StrCpy $LANGUAGE ${LANG_ENGLISH}
            Return
        ${EndIf}
    ${EndIf}
    ; Traditional Chinese: zh-TW, zh-HK, zh-MO and zh-Hant itself; any other, zh-CN included,
    ; English.
    System::Call 'kernel32::GetUserDefaultUILanguage() i .r1'
    ${If} $1 = 0x0404
    ${OrIf} $1 = 0x0C04
    ${OrIf} $1 = 0x1404
    ${OrIf} $1 = 0x7C04
        StrCpy $LANGUAGE ${LANG_TRADCHINESE}
    ${Else}
        StrCpy $LANGUAGE ${LANG_ENGLISH}
    ${EndIf}
FunctionEnd
!macroend
!insertmacro ChooseLanguageFunction ""
!insertmacro ChooseLanguageFunction "un."

!macro SetupLogFunctions UN HEADER
; The log of this run, started afresh, so that no earlier run's error is read as this one's.
Function ${UN}StartLog
    ${GetParameters} $0
    FileOpen $1 "$TEMP\${SETUP_LOG}" w
    ${If} $1 != ""
        FileWriteWord $1 0xFEFF
        FileWriteUTF16LE $1 "$(${HEADER})$\r$\n"
        FileClose $1
    ${EndIf}
FunctionEnd

; Push a message, call: it goes to the log and the details of the dialog.
Function ${UN}SetupNote
    Exch $R0
    Push $R1
    FileOpen $R1 "$TEMP\${SETUP_LOG}" a
    ${If} $R1 != ""
        FileSeek $R1 0 END
        FileWriteUTF16LE $R1 "$R0$\r$\n"
        FileClose $R1
    ${EndIf}
    DetailPrint "$R0"
    Pop $R1
    Pop $R0
FunctionEnd

; Push a message, call: it goes to the log, to standard error (where a deployment tool reads it;
; an installer is a windowed program, with no console of its own) and, unless silent, to a box.
Function ${UN}SetupError
    Exch $R0
    Push $R1
    FileOpen $R1 "$TEMP\${SETUP_LOG}" a
    ${If} $R1 != ""
        FileSeek $R1 0 END
        FileWriteUTF16LE $R1 "$R0$\r$\n"
        FileClose $R1
    ${EndIf}
    System::Call 'kernel32::GetStdHandle(i -12) p .R1'
    ${If} $R1 != 0
    ${AndIf} $R1 != -1
        FileWrite $R1 "$R0$\r$\n"
    ${EndIf}
    DetailPrint "$R0"
    ${IfNot} ${Silent}
        MessageBox MB_OK|MB_ICONSTOP "$R0"
    ${EndIf}
    Pop $R1
    Pop $R0
FunctionEnd

; Push the program's output, call: its last line break goes, and with it the log's blank line.
Function ${UN}TrimOutput
    Exch $R0
    Push $R1
    trim:
        StrCpy $R1 $R0 1 -1
        ${If} $R1 == "$\n"
        ${OrIf} $R1 == "$\r"
            StrCpy $R0 $R0 -1
            Goto trim
        ${EndIf}
    Pop $R1
    Exch $R0
FunctionEnd
!macroend
!insertmacro SetupLogFunctions "" LogHeaderSetup
!insertmacro SetupLogFunctions "un." LogHeaderUninstall

; Every option is checked before anything is copied, by the program's own rules: the console
; program bundled in the installer, run from its temporary folder, stores nothing.
Function CheckOptions
    InitPluginsDir
    File "/oname=$PLUGINSDIR\${CONSOLE_EXE_NAME}" "${CONSOLE_EXE}"
    ${GetParameters} $0
    nsExec::ExecToStack '"$PLUGINSDIR\${CONSOLE_EXE_NAME}" --check-setup-options $0'
    Pop $1
    Pop $2
    ${If} $1 != 0
        ${If} $2 == ""
            StrCpy $2 "$(OptionsNotChecked)"
        ${EndIf}
        Push $2
        Call TrimOutput
        Call SetupError
        SetErrorLevel 2
        Abort
    ${EndIf}
FunctionEnd

Section "Program"
    ${If} ${Silent}
        Call BeginRun
    ${EndIf}
    ; An upgrade must not half-happen: the service stops and every running bridge window ends in
    ; order before a file is replaced, and when a file is in use all the same, nothing is.
    Call StopService
    Call EndRunningWindows
    Push "${EXE_NAME}"
    Call RefuseFileInUse
    Push "${CONSOLE_EXE_NAME}"
    Call RefuseFileInUse
    Push "uninstall.exe"
    Call RefuseFileInUse

    SetOutPath "$INSTDIR"
    File "/oname=${EXE_NAME}" "${PROGRAM_EXE}"
    File "/oname=${CONSOLE_EXE_NAME}" "${CONSOLE_EXE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\${EXE_NAME}" "${START_OPTIONS}"
    ${If} $AllUsers == 1
        WriteRegStr HKLM "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE_NAME}" ${START_OPTIONS}'
    ${Else}
        WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE_NAME}" ${START_OPTIONS}'
    ${EndIf}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "AllUsers" $AllUsers

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION_TEXT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    ; Checked already; stored for the installing user, or with /ALLUSERS for every user.
    ${GetParameters} $0
    nsExec::ExecToStack '"$INSTDIR\${CONSOLE_EXE_NAME}" --store-setup-options $0'
    Pop $1
    Pop $2
    Push $2
    Call TrimOutput
    Call SetupNote
    ${If} $1 != 0
        Push "$(SettingsNotStored)"
        Call TrimOutput
        Call SetupError
        SetErrorLevel 2
    ${EndIf}
    Call StartServiceAgain
    Call StartWindowAgain
SectionEnd

; The service runs the console program, so it stops first; it is started again after the
; upgrade, or when the upgrade is given up.
Function StopService
    StrCpy $ServiceWasRunning 0
    ReadRegStr $0 HKLM "${SERVICE_KEY}" "ImagePath"
    ${If} $0 != ""
        nsExec::ExecToStack '"$SYSDIR\net.exe" stop ${SERVICE_NAME}'
        Pop $1
        Pop $2
        ${If} $1 == 0
            StrCpy $ServiceWasRunning 1
            Push "$(ServiceStopped)"
            Call SetupNote
        ${EndIf}
    ${EndIf}
FunctionEnd

Function StartServiceAgain
    ${If} $ServiceWasRunning == 1
        nsExec::ExecToStack '"$SYSDIR\net.exe" start ${SERVICE_NAME}'
        Pop $1
        Pop $2
        ${If} $1 != 0
            Push "$(ServiceNotStarted)"
            Call TrimOutput
            Call SetupError
            SetErrorLevel 2
        ${EndIf}
    ${EndIf}
FunctionEnd

; Every running bridge window ends in order, as its Exit does, and the program waits for it: the
; new console program asks a window that knows the request, and presses the Exit button of an
; earlier one that does not.
Function EndRunningWindows
    StrCpy $WindowWasEnded 0
    nsExec::ExecToStack '"$PLUGINSDIR\${CONSOLE_EXE_NAME}" --exit-running'
    Pop $1
    Pop $2
    Push $2
    Call TrimOutput
    Pop $2
    ${If} $1 != 0
        Call StartServiceAgain
        Push "$(WindowNotEnded)"
        Call SetupError
        SetErrorLevel 2
        Abort
    ${EndIf}
    StrCpy $3 $2 29
    ${If} $3 == "The running bridge has ended."
        StrCpy $WindowWasEnded 1
        Push "$2"
        Call SetupNote
    ${EndIf}
FunctionEnd

; Push a file name of the program folder, call: when the file is there and some program still
; holds it open (a console bridge of a script, say), nothing is replaced and the run ends.
Function RefuseFileInUse
    Exch $R0
    Push $R1
    Push $R2
    ${If} ${FileExists} "$INSTDIR\$R0"
        ; A process that has just ended may hold its file a moment longer.
        StrCpy $R2 0
        try_open:
            ClearErrors
            FileOpen $R1 "$INSTDIR\$R0" a
            ${IfNot} ${Errors}
                FileClose $R1
                Goto file_free
            ${EndIf}
            IntOp $R2 $R2 + 1
            ${If} $R2 < 20
                Sleep 250
                Goto try_open
            ${EndIf}
        Call StartServiceAgain
        Push "$(FileInUse)"
        Call SetupError
        SetErrorLevel 2
        Abort
    ${EndIf}
    file_free:
    Pop $R2
    Pop $R1
    Pop $R0
FunctionEnd

; The window comes back when the installer ended one, unless the service serves the PC (both
; would use port 4444) or /NOSTART says no. Never as the installer's elevated user: Explorer,
; which runs as the user at the desk, opens the Start menu entry.
Function StartWindowAgain
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/NOSTART" $1
    ${IfNot} ${Errors}
        Return
    ${EndIf}
    ReadRegStr $1 HKLM "${SERVICE_KEY}" "ImagePath"
    ${If} $WindowWasEnded == 1
    ${AndIf} $1 == ""
        Exec '"$WINDIR\explorer.exe" "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"'
        Push "$(WindowStartedAgain)"
        Call SetupNote
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64
    ReadRegDWORD $AllUsers HKLM "${UNINSTALL_KEY}" "AllUsers"
    ${If} $AllUsers == 1
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
    Call un.ChooseLanguage
FunctionEnd

Section "Uninstall"
    ; Here, where the language chosen in un.onInit holds.
    Call un.StartLog
    ; The service first: it runs the console program, which could not go while it runs, and a
    ; service left behind would be started by Windows from a folder that is gone.
    ReadRegStr $0 HKLM "${SERVICE_KEY}" "ImagePath"
    StrLen $1 '"$INSTDIR\'
    StrCpy $2 $0 $1
    ${If} $2 == '"$INSTDIR\'
        nsExec::ExecToStack '"$INSTDIR\${CONSOLE_EXE_NAME}" --remove-service'
        Pop $1
        Pop $2
        ${If} $1 != 0
            Push "$(ServiceNotRemoved)"
            Call un.TrimOutput
            Call un.SetupError
            SetErrorLevel 2
            Abort
        ${EndIf}
        Push $2
        Call un.TrimOutput
        Call un.SetupNote
    ${EndIf}

    ; A running window would keep its file; it is asked to end the way Exit ends it only by
    ; the operator, so the uninstaller leaves a running one alone and Windows removes the file
    ; at the next restart.
    Delete /REBOOTOK "$INSTDIR\${EXE_NAME}"
    Delete /REBOOTOK "$INSTDIR\${CONSOLE_EXE_NAME}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir /REBOOTOK "$INSTDIR"

    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    DeleteRegValue HKLM "${RUN_KEY}" "${PRODUCT}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"

    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/REMOVESETTINGS" $1
    ${IfNot} ${Errors}
        Call un.RemoveSettings
    ${ElseIfNot} ${Silent}
        MessageBox MB_YESNO|MB_DEFBUTTON2 "$(AskRemoveSettings)" IDNO keep_settings
        Call un.RemoveSettings
        keep_settings:
    ${EndIf}

    ReadEnvStr $2 LOCALAPPDATA
    ReadEnvStr $3 ProgramData
    StrCpy $2 "$2\${DATA_FOLDER}"
    StrCpy $3 "$3\${DATA_FOLDER}"
    ClearErrors
    ${GetOptions} $0 "/REMOVEDATA" $1
    ${IfNot} ${Errors}
        Goto remove_data
    ${EndIf}
    ${IfNot} ${Silent}
        MessageBox MB_YESNO|MB_DEFBUTTON2 "$(AskRemoveData)" IDYES remove_data
    ${EndIf}
    ; Kept: whoever removes the program learns what stays, and where.
    ${If} ${FileExists} "$2\*.*"
        Push "$(KeptUserData)"
        Call un.SetupNote
    ${EndIf}
    ${If} ${FileExists} "$3\*.*"
        Push "$(KeptServiceData)"
        Call un.SetupNote
    ${EndIf}
    Goto data_done
    remove_data:
        RMDir /r "$2"
        RMDir /r "$3"
    data_done:
SectionEnd

; The user's settings, those given for every user, and the service's.
Function un.RemoveSettings
    DeleteRegKey HKCU "${SETTINGS_KEY}"
    DeleteRegKey HKLM "${ALL_USERS_SETTINGS_KEY}"
    DeleteRegKey HKLM "${MACHINE_SETTINGS_KEY}"
FunctionEnd

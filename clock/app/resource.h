/*
 * Numbers that tie the resource script's icon, dialogs, controls and strings to the code that
 * loads them. Control ids need to be unique only within one dialog, because lookups go through
 * that dialog's own handle; 100 therefore means a different control on each of the three pages.
 */
#pragma once
// Resource ids of horlane (shared by the resource script and the code).

#define IDI_HORLANE 100

#define IDD_MAIN 101
#define IDD_ABOUT 102
#define IDD_TIME_DATA 103
#define IDD_SETTINGS 104
#define IDD_TIME_CLIENT 105

// Main dialog
#define IDC_HELP_BUTTON 9
#define IDC_TABS 200
#define IDC_ABOUT_BUTTON 201
#define IDC_EXIT_BUTTON 202

// About box
#define IDC_ABOUT_GROUP 210
#define IDC_ABOUT_PRODUCT 211
#define IDC_ABOUT_VERSION 212
#define IDC_ABOUT_LANGUAGE 213
#define IDC_ABOUT_COMMENTS 214
#define IDC_ABOUT_LEGAL 215

// Time data page
#define IDC_LOCAL_TIME 100
#define IDC_SERVER_TIME 101
#define IDC_DIFFERENCE 102
#define IDC_DELAY 103
#define IDC_STRATUM 104
#define IDC_NTP_VERSION 105
#define IDC_PRECISION 106
#define IDC_SERVER_LAST_SYNC 107
#define IDC_REFERENCE_ID 108
#define IDC_GET_TIME 109
#define IDC_ADJUST_CLOCK 110

// Settings page
#define IDC_AUTOSTART 100
// The settings page bindings in clock/core/settings.cpp repeat 101 and 102 as plain literals, so
// renumber both places together.
#define IDC_MINIMIZE_TO_TRAY 101
#define IDC_START_MINIMIZED 102
#define IDC_LANGUAGE 104

// Time client page
#define IDC_SERVER_HOST 100
// The time client bindings in clock/core/settings.cpp repeat 100 and 101 as literals too.
#define IDC_LOCAL_PORT 101
#define IDC_LOCAL_PORT_SPIN 102
#define IDC_PERIOD 103
#define IDC_PERIOD_SPIN 104
#define IDC_PERIOD_UNIT 105

// String table
#define IDS_NO_HELP 201
#define IDS_NO_SERVER 202
#define IDS_NO_CLOCK 204
#define IDS_TAB_TIME_DATA 210
#define IDS_TAB_SETTINGS 211
#define IDS_TAB_TIME_CLIENT 212
#define IDS_SECONDS 220
#define IDS_MINUTES 221
#define IDS_HOURS 222
#define IDS_DAYS 223
#define IDS_UNKNOWN 230
#define IDS_SEC 231
#define IDS_GET_TIME 232
#define IDS_CANCEL_OPERATION 233

/*
 * Maps the module's message identifiers to their English texts, so that action code logs by
 * identifier and the wording stays in one place. The array is private to this file and reaches the
 * loggers through the registration that closes it. An entry with %s is completed by one string
 * from the caller, such as the action's name: IDS_ACTION_ERROR with the name Archive reads "Error
 * encountered on this Action: Archive". The placeholders of an entry must therefore agree with
 * what the LogMessage calls pass for it.
 */
#include "ActionMessages.h"

#include "StringTable.h"

namespace {

// The module's messages; every logger made in this library finds them.
const AfxStringEntry kActionMessages[] = {
    {IDS_SCRIPT_SUBJECT, "Problem encountered during script interpretation for Subject field"},
    {IDS_SCRIPT_BODY, "Problem encountered during script interpretation for Body field"},
    {IDS_SCRIPT_TO, "Problem encountered during script interpretation for To field"},
    {IDS_SCRIPT_BCC, "Problem encountered during script interpretation for bcc field"},
    {IDS_SCRIPT_CC, "Problem encountered during script interpretation for cc field"},
    {IDS_MAIL_DELIVERY, "Problem encountered during mail delivery"},
    {IDS_VB_ENGINE_INIT, "Problem encountered during VBScript engine initialization"},
    {IDS_VB_VARIABLE_INIT, "Problem encountered during VBScript variable initialization"},
    {IDS_VB_EVALUATION, "Problem encountered during VBScript evaluation"},
    {IDS_VB_VARIABLE_RETRIEVAL, "Problem encountered during VBScript variable retrieval"},
    {IDS_MAIL_DELIVERED, "Mail delivered to: %s"},
    {IDS_ACTION_ERROR, "Error encountered on this Action: %s"},
    {IDS_APPLYING_ACTION, "Applying Action: %s"},
    {IDS_SEARCH_CONDITION_SYNTAX, "Syntax Error in Search Condition"},
    {IDS_SCRIPT_ATTACHMENT_PATH,
     "Problem encountered during script interpretation for File Attachment Path field"},
    {IDS_SCRIPT_ATTACHMENT_NAME,
     "Problem encountered during script interpretation for File Attachment Name field"},
    {IDS_FILE_ATTACHMENT, "Problem encountered during File Attachment"},
    {IDS_STORED_PROCEDURE, "Problem encountered during Stored Procedure execution: %s"},
    {IDS_JS_ENGINE_INIT, "Problem encountered during JavaScript engine initialization"},
    {IDS_JS_VARIABLE_INIT, "Problem encountered during JavaScript variable initialization"},
    {IDS_JS_EVALUATION, "Problem encountered during JavaScript evaluation"},
    {IDS_JS_VARIABLE_RETRIEVAL, "Problem encountered during JavaScript variable retrieval"},
    {IDS_NOT_AVAILABLE, "This feature is not available for the destination data source: %s"},
    {IDS_REFLEXIVE_READ_BACK,
     "Problem encountered while reading back from triggering data source: %s"},
    {IDS_REFLEXIVE_UPDATE, "Problem encountered while updating data source: %s"},
    {IDS_REFLEXIVE_DELETE, "Problem encountered while deleting data source: %s"},
    {IDS_REFLEXIVE_DELETE_OP, "%s occurred during DELETE operation of Reflexive Action"},
    {IDS_REFLEXIVE_UPDATE_OP, "%s occurred during UPDATE operation of Reflexive Action"},
    {IDS_REFLEXIVE_SELECT_OP, "%s occurred during SELECT operation of Reflexive Action"},
    {IDS_PRODUCT, "Tavrix"},
    {IDS_MAIL_PROFILE, "Unable to open the Mail Profile"},
};

} // namespace

// Stands in the same file as the array because kActionMessages has internal linkage, so no other
// source file can name it. A new message needs its identifier and an entry in the array; this line
// takes the array as a whole and stays unchanged.
AFX_STRING_TABLE(kActionMessages);

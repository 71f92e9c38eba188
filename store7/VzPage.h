#pragma once

#include "QzDocument.h"
#include "String.h"

// One page document with the dynamic sub-folder path it is to be filed
// under and whether it is a response: a value passed between the data set,
// form and folder code.
class CVzPage {
public:
    CVzPage();
    CVzPage(const CVzPage& other);
    CVzPage& operator=(const CVzPage& other);
    virtual ~CVzPage();

    virtual QzDocument GetDocument() const;
    virtual CString GetDynamicSubfolder() const;

    void SetDocument(QzDocument& document);
    void SetDynamicSubfolder(CString path);
    int IsResponse() const;
    void SetResponseFlag(int flag);

private:
    QzDocument m_document;
    CString m_dynamicSubfolder;
    int m_responseFlag;
};

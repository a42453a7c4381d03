<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja_JP">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>バージョン情報 Veltrane</source>
        <translation>About Veltrane</translation>
    </message>
    <message>
        <source>Veltrane、バージョン %1</source>
        <translation>Veltrane, version %1</translation>
    </message>
</context>
<context>
    <name>CAntennaChkDlg</name>
    <message>
        <source>アンテナ設定 失敗(&quot;deleteAllROSpecsエラー&quot;)</source>
        <translation>Antenna settings failed (&quot;deleteAllROSpecs error&quot;)</translation>
    </message>
    <message>
        <source>アンテナ設定 失敗(&quot;addROSpecエラー&quot;)</source>
        <translation>Antenna settings failed (&quot;addROSpec error&quot;)</translation>
    </message>
    <message>
        <source>アンテナ設定 成功</source>
        <translation>Antenna settings applied</translation>
    </message>
    <message>
        <source>アンテナ%1設定</source>
        <translation>Antenna %1</translation>
    </message>
    <message>
        <source>接続状態：</source>
        <translation>Connected:</translation>
    </message>
    <message>
        <source>使用する</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>送信出力(dBm)：</source>
        <translation>Power (dBm):</translation>
    </message>
    <message>
        <source>アンテナ設定</source>
        <translation>Antenna Settings</translation>
    </message>
    <message>
        <source>RFID装置出力選択</source>
        <translation>Reader output</translation>
    </message>
    <message>
        <source>周波数設定</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>周波数(MHz)：</source>
        <translation>Channel (MHz):</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>戻る</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>アンテナ設定はリーダーに反映しましたが、設定ファイルに保存できませんでした。</source>
        <translation>The reader took the antenna settings, but they could not be saved in the settings file.</translation>
    </message>
</context>
<context>
    <name>CEditTagDlg</name>
    <message>
        <source>%1エラー</source>
        <translation>%1 error</translation>
    </message>
    <message>
        <source>タグデータ編集&#x3000;－&#x3000;</source>
        <translation>Tag Data - </translation>
    </message>
    <message>
        <source>対象 EPC:</source>
        <translation>Target EPC:</translation>
    </message>
    <message>
        <source>選択 BANK:</source>
        <translation>Memory bank:</translation>
    </message>
    <message>
        <source>アクセスパスワード:</source>
        <translation>Access password:</translation>
    </message>
    <message>
        <source>開始 WORD:</source>
        <translation>First word:</translation>
    </message>
    <message>
        <source>WORD 数:</source>
        <translation>Word count:</translation>
    </message>
    <message>
        <source>データ:</source>
        <translation>Data:</translation>
    </message>
    <message>
        <source>読み出し／書き込み結果:</source>
        <translation>Read/write result:</translation>
    </message>
    <message>
        <source>読み出し</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>書き込み</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>戻る</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>アクセスパスワードには16進数を8桁以内で入力してください。</source>
        <translation>Enter the access password as up to 8 hexadecimal digits.</translation>
    </message>
    <message>
        <source>開始 WORDには0～65535の数を入力してください。</source>
        <translation>Enter a start word from 0 to 65535.</translation>
    </message>
    <message>
        <source>WORD 数には0～65535の数を入力してください。</source>
        <translation>Enter a word count from 0 to 65535.</translation>
    </message>
    <message>
        <source>データには16進数を4桁で1ワードとして、1～64ワード入力してください。</source>
        <translation>Enter the data as 1 to 64 words of 4 hexadecimal digits each.</translation>
    </message>
    <message>
        <source>Reading!!!</source>
        <translation>Reading!!!</translation>
    </message>
    <message>
        <source>Writing!!!</source>
        <translation>Writing!!!</translation>
    </message>
    <message>
        <source>OK!!!</source>
        <translation>OK!!!</translation>
    </message>
    <message>
        <source>NG!!!</source>
        <translation>NG!!!</translation>
    </message>
    <message>
        <source>deleteAllAccessSpecs</source>
        <translation>deleteAllAccessSpecs</translation>
    </message>
    <message>
        <source>addReadAccessSpec</source>
        <translation>addReadAccessSpec</translation>
    </message>
    <message>
        <source>addWriteAccessSpec</source>
        <translation>addWriteAccessSpec</translation>
    </message>
    <message>
        <source>enableAccessSpec</source>
        <translation>enableAccessSpec</translation>
    </message>
</context>
<context>
    <name>CMainDlg</name>
    <message>
        <source>インベントリ開始</source>
        <translation>Start Inventory</translation>
    </message>
    <message>
        <source>インベントリ停止</source>
        <translation>Stop Inventory</translation>
    </message>
    <message>
        <source>インベントリ開始エラー</source>
        <translation>Inventory start error</translation>
    </message>
    <message>
        <source>項目を選択してください。</source>
        <translation>Please select an item.</translation>
    </message>
    <message>
        <source>RFID RW デモアプリ</source>
        <translation>RFID RW Demo App</translation>
    </message>
    <message>
        <source>読取回数：%1&#x3000;読取速度：%2 回/秒&#x3000;経過時間：%3</source>
        <translation>Reads: %1    Rate: %2 reads/s    Elapsed: %3</translation>
    </message>
    <message>
        <source>CSV保存...</source>
        <translation>Save as CSV...</translation>
    </message>
    <message>
        <source>リーダー情報...</source>
        <translation>Reader Information...</translation>
    </message>
    <message>
        <source>CSV保存</source>
        <translation>Save as CSV</translation>
    </message>
    <message>
        <source>CSVファイル (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>初回読取時刻</source>
        <translation>First seen</translation>
    </message>
    <message>
        <source>最終読取時刻</source>
        <translation>Last seen</translation>
    </message>
    <message>
        <source>CSV保存エラー
%1
%2</source>
        <translation>CSV save error
%1
%2</translation>
    </message>
    <message>
        <source>リーダー情報取得エラー</source>
        <translation>Reader information error</translation>
    </message>
    <message>
        <source>回数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>インベントリ期間：</source>
        <translation>Period:</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>インベントリTag枚数：</source>
        <translation>Tags:</translation>
    </message>
    <message>
        <source>個</source>
        <translation>&#xa0;</translation>
    </message>
    <message>
        <source>在庫管理</source>
        <translation>Stock</translation>
    </message>
    <message>
        <source>アンテナ設定</source>
        <translation>Antennas</translation>
    </message>
    <message>
        <source>画面消去</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>前のインベントリがまだ停止していません。停止するまでお待ちください。</source>
        <translation>The previous inventory has not stopped yet. Wait until it has stopped.</translation>
    </message>
    <message>
        <source>リーダーとの接続が切れました</source>
        <translation>The connection to the reader was lost</translation>
    </message>
    <message>
        <source>ERROR!</source>
        <translation>ERROR!</translation>
    </message>
    <message>
        <source> ver %1</source>
        <translation> ver %1</translation>
    </message>
    <message>
        <source>初回受信時刻</source>
        <translation>First received</translation>
    </message>
    <message>
        <source>最終受信時刻</source>
        <translation>Last received</translation>
    </message>
    <message>
        <source>この行にはタグのEPCがないため、タグメモリにアクセスできません。</source>
        <translation>This row shows no EPC of a tag, so its memory cannot be accessed.</translation>
    </message>
    <message>
        <source>このタグのEPCはワード単位の長さではないため、タグメモリにアクセスできません。</source>
        <translation>The EPC of this tag is not a whole number of words, so its memory cannot be accessed.</translation>
    </message>
    <message>
        <source>このタグのEPCは31ワードを超えるため、タグメモリにアクセスできません。</source>
        <translation>The EPC of this tag is longer than 31 words, so its memory cannot be accessed.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>EPC</source>
        <translation>EPC</translation>
    </message>
    <message>
        <source>RSSI</source>
        <translation>RSSI</translation>
    </message>
    <message>
        <source>AntennaID</source>
        <translation>AntennaID</translation>
    </message>
</context>
<context>
    <name>CReaderInfoDlg</name>
    <message>
        <source>メーカー番号</source>
        <translation>Manufacturer number</translation>
    </message>
    <message>
        <source>モデル番号</source>
        <translation>Model number</translation>
    </message>
    <message>
        <source>ファームウェア</source>
        <translation>Firmware version</translation>
    </message>
    <message>
        <source>アンテナ数</source>
        <translation>Antennas</translation>
    </message>
    <message>
        <source>送信出力</source>
        <translation>Transmit power</translation>
    </message>
    <message>
        <source>%1 段階、%2 ～ %3 dBm</source>
        <translation>%1 levels, %2 to %3 dBm</translation>
    </message>
    <message>
        <source>（ホッピング）</source>
        <translation> (hopping)</translation>
    </message>
    <message>
        <source>周波数</source>
        <translation>Frequencies</translation>
    </message>
    <message>
        <source>地域</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>国コード %1、%2</source>
        <translation>country code %1, %2</translation>
    </message>
    <message>
        <source>項目</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>値</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>リーダー情報</source>
        <translation>Reader Information</translation>
    </message>
    <message>
        <source>クリップボードにコピー</source>
        <translation>Copy to Clipboard</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Unspecified</source>
        <translation>Unspecified</translation>
    </message>
    <message>
        <source>US FCC Part 15</source>
        <translation>US FCC Part 15</translation>
    </message>
    <message>
        <source>ETSI 302 208</source>
        <translation>ETSI 302 208</translation>
    </message>
    <message>
        <source>ETSI 300 220</source>
        <translation>ETSI 300 220</translation>
    </message>
    <message>
        <source>Australia LIPD 1W</source>
        <translation>Australia LIPD 1W</translation>
    </message>
    <message>
        <source>Australia LIPD 4W</source>
        <translation>Australia LIPD 4W</translation>
    </message>
    <message>
        <source>Japan ARIB STD-T89</source>
        <translation>Japan ARIB STD-T89</translation>
    </message>
    <message>
        <source>Hong Kong OFTA 1049</source>
        <translation>Hong Kong OFTA 1049</translation>
    </message>
    <message>
        <source>Taiwan DGT LP0002</source>
        <translation>Taiwan DGT LP0002</translation>
    </message>
    <message>
        <source>Korea MIC Article 5-2</source>
        <translation>Korea MIC Article 5-2</translation>
    </message>
</context>
<context>
    <name>CStoreManagementDlg</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>在庫数</source>
        <translation>Stock</translation>
    </message>
    <message>
        <source>在庫管理</source>
        <translation>Stock Management</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>条件</source>
        <translation>Rule</translation>
    </message>
    <message>
        <source>EPCの下一桁が</source>
        <translation>EPC ends in</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>在庫管理の設定を保存できませんでした。必要なら名称を控えてから、もう一度閉じてください。</source>
        <translation>The stock settings could not be saved. Copy the names if you need them, then close the window again.</translation>
    </message>
    <message>
        <source>在庫管理の設定を保存できませんでした。</source>
        <translation>The stock settings could not be saved.</translation>
    </message>
</context>
<context>
    <name>CVeltraneDlg</name>
    <message>
        <source>IPアドレスを記入してください</source>
        <translation>Please enter the IP address</translation>
    </message>
    <message>
        <source>RFID RW デモアプリ&#x3000;－&#x3000;接続設定</source>
        <translation>RFID RW Demo App - Connection</translation>
    </message>
    <message>
        <source>LAN(WLAN)接続</source>
        <translation>LAN (WLAN)</translation>
    </message>
    <message>
        <source>シリアルポート接続</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>Connect to RFID reader error</source>
        <translation>Connect to RFID reader error</translation>
    </message>
    <message>
        <source>ERROR</source>
        <translation>ERROR</translation>
    </message>
</context>
<context>
    <name>dialogs</name>
    <message>
        <source>RFIDデモアプリ</source>
        <translation>RFID Demo App</translation>
    </message>
    <message>
        <source>インベントリ停止エラー</source>
        <translation>Inventory stop error</translation>
    </message>
    <message>
        <source>インベントリ実行中です。停止してからやり直してください。</source>
        <translation>An inventory is running. Stop it and try again.</translation>
    </message>
</context>
<context>
    <name>resources</name>
    <message>
        <source>バージョン情報 Veltrane(&amp;A)...</source>
        <translation>&amp;About Veltrane...</translation>
    </message>
</context>
<context>
    <name>session</name>
    <message>
        <source>タイプレジストリ</source>
        <translation>Type registry</translation>
    </message>
    <message>
        <source>セッションクラス</source>
        <translation>Session class</translation>
    </message>
</context>
</TS>

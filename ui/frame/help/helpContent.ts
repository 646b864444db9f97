// The texts of the help centre: 24 articles and 10 questions, each in English and Norwegian Bokmål.
// Written for this program as it runs on Linux.

export interface SeedArticle {
  category: string;
  sortOrder: number;
  icon: string;
  en: { title: string; body: string };
  nb: { title: string; body: string };
}

export interface SeedFaq {
  sortOrder: number;
  en: { question: string; answer: string };
  nb: { question: string; answer: string };
}

export const HELP_ARTICLES: readonly SeedArticle[] = [
  {
    category: 'getting-started',
    sortOrder: 100,
    icon: 'info',
    en: {
      title: 'What is Corvina?',
      body: 'Corvina is a desktop control panel for your AI traffic. Your requests go through Tamrik’s KESTREL compression service on their way to the providers (OpenAI, Anthropic, Google, Mistral), and every answer comes back with what it cost and what was saved.\n\nKey benefits:\n• 30–90 % lower token cost through semantic compression\n• Memory across conversations: KESTREL recalls earlier facts\n• A trust score for each answer\n• One place for all providers and models\n• Savings shown in money, tokens and environmental terms\n\nThis version runs on Linux desktops (X11, or Wayland through XWayland).',
    },
    nb: {
      title: 'Hva er Corvina?',
      body: 'Corvina er et kontrollpanel på skrivebordet for AI-trafikken din. Forespørslene går gjennom Tamriks KESTREL-komprimeringstjeneste på vei til leverandørene (OpenAI, Anthropic, Google, Mistral), og hvert svar kommer tilbake med hva det kostet og hva som ble spart.\n\nViktigste fordeler:\n• 30–90 % lavere tokenkostnad gjennom semantisk komprimering\n• Minne på tvers av samtaler: KESTREL husker tidligere fakta\n• En tillitsscore for hvert svar\n• Ett sted for alle leverandører og modeller\n• Besparelser vist i penger, tokens og miljøtall\n\nDenne versjonen kjører på Linux-skrivebord (X11, eller Wayland via XWayland).',
    },
  },
  {
    category: 'getting-started',
    sortOrder: 110,
    icon: 'user',
    en: {
      title: 'Signing in for the first time',
      body: 'Corvina signs you in with your Tamrik account through your web browser. Press the sign-in button; the browser opens the sign-in page, and when you are done there, Corvina continues by itself.\n\nNo account yet? Use the register link on the sign-in screen. New accounts get starter credits, so you can try the chat right away.\n\nIf it does not work:\n1. Check that your desktop has a default browser (Corvina opens links with xdg-open).\n2. Make sure nothing else on the machine uses port 19847, where Corvina waits for the browser.\n3. Check that your keyring (GNOME Keyring or KWallet) is unlocked: Corvina keeps the sign-in there.',
    },
    nb: {
      title: 'Logge inn for første gang',
      body: 'Corvina logger deg inn med Tamrik-kontoen din via nettleseren. Trykk på innloggingsknappen; nettleseren åpner innloggingssiden, og når du er ferdig der, fortsetter Corvina av seg selv.\n\nHar du ikke konto ennå? Bruk registreringslenken på innloggingsskjermen. Nye kontoer får startkreditter, så du kan prøve chatten med en gang.\n\nHvis det ikke virker:\n1. Sjekk at skrivebordet har en standardnettleser (Corvina åpner lenker med xdg-open).\n2. Pass på at ingenting annet på maskinen bruker port 19847, der Corvina venter på nettleseren.\n3. Sjekk at nøkkelringen (GNOME Keyring eller KWallet) er låst opp: Corvina lagrer innloggingen der.',
    },
  },
  {
    category: 'getting-started',
    sortOrder: 120,
    icon: 'layout',
    en: {
      title: 'Understanding the interface',
      body: 'The window has four areas:\n• Title bar: your balance, refresh, help, theme, language, currency and the window buttons. Drag the empty part to move the window.\n• Sidebar: the screens, in collapsible groups. It is 240 px wide, or 56 px with icons only when collapsed.\n• Main content: the screen you chose.\n• QuickChat: a small separate window that Alt+L shows and hides.\n\nThe menu bar under the title bar has the same destinations, plus export and editing commands.',
    },
    nb: {
      title: 'Forstå grensesnittet',
      body: 'Vinduet har fire områder:\n• Tittellinjen: saldo, oppdatering, hjelp, tema, språk, valuta og vindusknappene. Dra i den tomme delen for å flytte vinduet.\n• Sidemenyen: skjermene, i grupper som kan slås sammen. Den er 240 px bred, eller 56 px med bare ikoner når den er skjult.\n• Hovedinnholdet: skjermen du valgte.\n• QuickChat: et lite eget vindu som Alt+L viser og skjuler.\n\nMenylinjen under tittellinjen har de samme målene, pluss eksport og redigeringskommandoer.',
    },
  },
  {
    category: 'chat',
    sortOrder: 200,
    icon: 'message-square',
    en: {
      title: 'Sending messages',
      body: 'Type your message in the field at the bottom of the chat and press Enter to send. Shift+Enter adds a new line instead.\n\nWith Corvina credits, the message goes through Tamrik’s proxy, which compresses it before it reaches the model; with your own key it goes to the provider directly. The answer streams in as it is written.\n\nThe savings ticker above the conversation adds up the tokens and money that compression has saved.',
    },
    nb: {
      title: 'Sende meldinger',
      body: 'Skriv meldingen i feltet nederst i chatten og trykk Enter for å sende. Shift+Enter gir ny linje i stedet.\n\nMed Corvina-kreditter går meldingen gjennom Tamriks proxy, som komprimerer den før den når modellen; med egen nøkkel går den rett til leverandøren. Svaret strømmer inn mens det skrives.\n\nSparetelleren over samtalen summerer tokens og penger som komprimeringen har spart.',
    },
  },
  {
    category: 'chat',
    sortOrder: 210,
    icon: 'zap',
    en: {
      title: 'Quick Commands',
      body: 'Type "/" at the start of the message field to open the command menu. A command puts a prefix in front of your prompt that tells the model how to answer:\n• Brief answer\n• Bullet points\n• Code only\n• Step by step\n• Translate\n\nPick one with the arrow keys and Enter, or with the mouse; Esc closes the menu.',
    },
    nb: {
      title: 'Hurtigkommandoer',
      body: 'Skriv «/» først i meldingsfeltet for å åpne kommandomenyen. En kommando setter et prefiks foran prompten som forteller modellen hvordan den skal svare:\n• Kort svar\n• Punktliste\n• Bare kode\n• Steg for steg\n• Oversett\n\nVelg med piltastene og Enter, eller med musen; Esc lukker menyen.',
    },
  },
  {
    category: 'chat',
    sortOrder: 220,
    icon: 'brain',
    en: {
      title: 'Recall Badge and KESTREL memory',
      body: 'KESTREL remembers facts from your earlier conversations and brings them back when they matter. When it did so for an answer, a recall badge appears under it with the number of facts recalled; open it to see the keywords and sources.\n\nThe memory graph beside the chat shows how much context each turn sends. A flat line means the cost of memory stays constant however long the conversation grows.',
    },
    nb: {
      title: 'Recall-badge og KESTREL-minne',
      body: 'KESTREL husker fakta fra tidligere samtaler og henter dem fram når de betyr noe. Når det skjedde for et svar, vises et recall-merke under det med antall fakta; åpne det for å se nøkkelord og kilder.\n\nMinnegrafen ved siden av chatten viser hvor mye kontekst hver runde sender. En flat linje betyr at minnekostnaden holder seg konstant uansett hvor lang samtalen blir.',
    },
  },
  {
    category: 'models',
    sortOrder: 300,
    icon: 'sliders-horizontal',
    en: {
      title: 'Switching AI models',
      body: 'The model selector above the message field lists the models of each provider that your account may use. Models marked "Recommended" give the best balance of quality and price.\n\nA model shown greyed out cannot be used right now; the reason is given (no key for its provider, not included in your plan, or a low balance).\n\nThe model you pick is used for the rest of the conversation.',
    },
    nb: {
      title: 'Bytte AI-modell',
      body: 'Modellvelgeren over meldingsfeltet viser modellene fra hver leverandør som kontoen din kan bruke. Modeller merket «Anbefalt» gir best balanse mellom kvalitet og pris.\n\nEn nedtonet modell kan ikke brukes akkurat nå; årsaken vises (ingen nøkkel for leverandøren, ikke med i planen din, eller lav saldo).\n\nModellen du velger brukes resten av samtalen.',
    },
  },
  {
    category: 'models',
    sortOrder: 310,
    icon: 'key',
    en: {
      title: 'Payment modes: Corvina Credits vs Own Key',
      body: 'Corvina Credits: you buy credits from Tamrik and every answer is paid from your balance. Requests go through the KESTREL proxy, so you get compression, memory and trust scores.\n\nOwn Key: you add your own keys from OpenAI, Anthropic, Google or Mistral and pay the provider directly.\n\nSwitch mode under Settings > Payment method. Your provider keys are kept under My API Keys and stored in your desktop keyring.',
    },
    nb: {
      title: 'Betalingsmoduser: Corvina-kreditter vs Egen nøkkel',
      body: 'Corvina-kreditter: du kjøper kreditter fra Tamrik, og hvert svar betales fra saldoen. Forespørslene går gjennom KESTREL-proxyen, så du får komprimering, minne og tillitsscore.\n\nEgen nøkkel: du legger inn egne nøkler fra OpenAI, Anthropic, Google eller Mistral og betaler leverandøren direkte.\n\nBytt modus under Innstillinger > Betalingsvalg. Leverandørnøklene ligger under Mine API-nøkler og lagres i skrivebordets nøkkelring.',
    },
  },
  {
    category: 'savings',
    sortOrder: 400,
    icon: 'sliders-horizontal',
    en: {
      title: 'Token Budget Slider',
      body: 'The Token Budget slider in the chat sets how hard KESTREL compresses your requests, in five levels:\n1. Maximum saving\n2. Saving\n3. Balanced (the default)\n4. Performance\n5. Maximum performance\n\nThe level is sent with each request as a budget header, so you can change it between messages.',
    },
    nb: {
      title: 'Token Budget-slider',
      body: 'Token Budget-slideren i chatten bestemmer hvor hardt KESTREL komprimerer forespørslene, i fem nivåer:\n1. Maksimal sparing\n2. Sparing\n3. Balansert (standard)\n4. Ytelse\n5. Maksimal ytelse\n\nNivået sendes med hver forespørsel som en budsjett-header, så du kan endre det mellom meldingene.',
    },
  },
  {
    category: 'savings',
    sortOrder: 410,
    icon: 'zap',
    en: {
      title: 'How KESTREL saves tokens',
      body: 'KESTREL works in four steps:\n1. It removes repetition and filler from your prompt and history.\n2. It replaces long history with a compact memory of the facts that matter.\n3. It recalls earlier facts only when they are relevant.\n4. It routes the request to the model you chose.\n\nTypical savings are 30 % to 90 % of the input tokens. Each answer carries metric headers with the tokens before and after compression, the cost and the savings, which Corvina shows under the answer.',
    },
    nb: {
      title: 'Hvordan KESTREL sparer tokens',
      body: 'KESTREL jobber i fire steg:\n1. Den fjerner gjentakelser og fyllord fra prompten og historikken.\n2. Den erstatter lang historikk med et kompakt minne av fakta som betyr noe.\n3. Den henter fram tidligere fakta bare når de er relevante.\n4. Den sender forespørselen til modellen du valgte.\n\nTypisk besparelse er 30 % til 90 % av input-tokenene. Hvert svar har metrikk-headere med tokens før og etter komprimering, kostnad og besparelse, som Corvina viser under svaret.',
    },
  },
  {
    category: 'knowledge-base',
    sortOrder: 500,
    icon: 'book-open',
    en: {
      title: 'Uploading documents',
      body: 'Open the Knowledge Base and add files from your disk: plain text, Markdown, PDF, JSON and CSV. Corvina extracts the text and keeps it in the local database on this machine; nothing is uploaded until you use a document in a chat.\n\nEach document shows whether it is pinned. New documents start unpinned.',
    },
    nb: {
      title: 'Laste opp dokumenter',
      body: 'Åpne Kunnskapsbasen og legg til filer fra disken: ren tekst, Markdown, PDF, JSON og CSV. Corvina henter ut teksten og lagrer den i den lokale databasen på denne maskinen; ingenting lastes opp før du bruker et dokument i en chat.\n\nHvert dokument viser om det er festet. Nye dokumenter er ikke festet.',
    },
  },
  {
    category: 'knowledge-base',
    sortOrder: 510,
    icon: 'pin',
    en: {
      title: 'Pinning documents as context',
      body: 'A pinned document is sent along with every chat message as context, so the model can answer from it.\n\nTypical uses:\n• A style guide or terminology list\n• A product description you ask questions about\n• Meeting notes you want summarised\n\nYou can also add a web page: paste its address, or pick one of your Chrome or Edge bookmarks, and its text is stored like a file.',
    },
    nb: {
      title: 'Feste dokumenter som kontekst',
      body: 'Et festet dokument sendes med hver chatmelding som kontekst, så modellen kan svare ut fra det.\n\nTypisk bruk:\n• En stilguide eller ordliste\n• En produktbeskrivelse du stiller spørsmål om\n• Møtenotater du vil ha oppsummert\n\nDu kan også legge til en nettside: lim inn adressen, eller velg et av bokmerkene fra Chrome eller Edge, så lagres teksten som en fil.',
    },
  },
  {
    category: 'lab',
    sortOrder: 600,
    icon: 'flask-conical',
    en: {
      title: 'Scalability testing',
      body: 'The scalability test in Corvina Lab runs a long conversation against the proxy and measures how the tokens sent per turn grow. With KESTREL the curve should flatten instead of climbing.\n\nIf you run your own test scripts, set their path under Settings > Lab. Every result is kept locally and drawn as a chart, so you can compare runs.',
    },
    nb: {
      title: 'Skaleringstest',
      body: 'Skaleringstesten i Corvina Lab kjører en lang samtale mot proxyen og måler hvordan tokenene per runde vokser. Med KESTREL skal kurven flate ut i stedet for å stige.\n\nHvis du kjører egne testskript, setter du stien under Innstillinger > Lab. Hvert resultat lagres lokalt og tegnes som en graf, så du kan sammenligne kjøringer.',
    },
  },
  {
    category: 'lab',
    sortOrder: 610,
    icon: 'target',
    en: {
      title: 'Recall accuracy testing',
      body: 'The recall accuracy test plants facts early in a conversation and asks for them later. It reports three measures:\n• Recall rate: how many of the facts came back\n• Precision: how many recalled facts were right\n• Latency: how long recall added to each answer',
    },
    nb: {
      title: 'Recall-nøyaktighetstest',
      body: 'Recall-nøyaktighetstesten planter fakta tidlig i en samtale og spør etter dem senere. Den rapporterer tre mål:\n• Recall-rate: hvor mange av faktaene som kom tilbake\n• Presisjon: hvor mange av de hentede faktaene som var riktige\n• Svartid: hvor mye recall la til hvert svar',
    },
  },
  {
    category: 'analytics',
    sortOrder: 700,
    icon: 'bar-chart-3',
    en: {
      title: 'Understanding your analytics dashboard',
      body: 'Token Analytics shows cards with your totals (tokens used, tokens saved, cost and average compression) and charts of daily use over the last 30 days and the split between models.\n\nThe figures are computed from the conversations in your local database, so they work offline too.\n\nTip: lowering the Token Budget slider in the chat shows up here as higher savings.',
    },
    nb: {
      title: 'Forstå analysedashbordet',
      body: 'Token-analysen viser kort med totalene (brukte tokens, sparte tokens, kostnad og gjennomsnittlig komprimering) og grafer over daglig forbruk de siste 30 dagene og fordelingen mellom modeller.\n\nTallene beregnes fra samtalene i den lokale databasen, så de virker også uten nett.\n\nTips: lavere Token Budget-nivå i chatten vises her som høyere besparelse.',
    },
  },
  {
    category: 'settings',
    sortOrder: 800,
    icon: 'settings',
    en: {
      title: 'Account & API keys',
      body: 'Settings gathers your account, payment method and provider keys. Provider keys are stored in your desktop keyring, never in a file.\n\nTwo endpoint settings tell Corvina where to reach Tamrik:\n• The proxy address, where chat requests go\n• The sign-in server\n\nChange them only when Tamrik’s support asks you to; wrong values stop the chat and the sign-in.',
    },
    nb: {
      title: 'Konto og API-nøkler',
      body: 'Innstillinger samler kontoen, betalingsvalg og leverandørnøkler. Leverandørnøkler lagres i skrivebordets nøkkelring, aldri i en fil.\n\nTo endepunktinnstillinger forteller Corvina hvor Tamrik nås:\n• Proxy-adressen, dit chatforespørslene går\n• Innloggingsserveren\n\nEndre dem bare når Tamriks kundestøtte ber deg om det; feil verdier stopper chatten og innloggingen.',
    },
  },
  {
    category: 'settings',
    sortOrder: 810,
    icon: 'palette',
    en: {
      title: 'Theme, language, and appearance',
      body: 'Choose a dark or light theme and English or Norwegian Bokmål under Settings > Appearance, or with the buttons in the title bar. Changes take effect immediately.\n\nTheme and currency are kept across restarts, and while you are signed in they follow your account to your other devices.',
    },
    nb: {
      title: 'Tema, språk og utseende',
      body: 'Velg mørkt eller lyst tema og engelsk eller norsk bokmål under Innstillinger > Utseende, eller med knappene i tittellinjen. Endringene gjelder med en gang.\n\nTema og valuta huskes mellom omstarter, og mens du er innlogget følger de kontoen til de andre enhetene dine.',
    },
  },
  {
    category: 'profile',
    sortOrder: 900,
    icon: 'user',
    en: {
      title: 'Viewing your profile',
      body: 'Your profile shows your name, e-mail, balance, any enterprise discount and your agent status.\n\nOpen Dashboard takes you to your account on Tamrik’s web site in the browser, signed in as the same user, where you can manage billing and invoices.',
    },
    nb: {
      title: 'Se profilen din',
      body: 'Profilen viser navn, e-post, saldo, eventuell bedriftsrabatt og agentstatus.\n\nÅpne dashbord tar deg til kontoen din på Tamriks nettsted i nettleseren, innlogget som samme bruker, der du kan styre betaling og fakturaer.',
    },
  },
  {
    category: 'profile',
    sortOrder: 910,
    icon: 'log-out',
    en: {
      title: 'Logging out',
      body: 'Logging out removes your sign-in token and your Corvina proxy key from the desktop keyring, and the window returns to the sign-in screen.\n\nYour local data stays: conversations, knowledge documents and lab results remain in the database on this machine and are there again when you sign in.',
    },
    nb: {
      title: 'Logge ut',
      body: 'Utlogging fjerner innloggingstokenet og Corvina-proxynøkkelen fra skrivebordets nøkkelring, og vinduet går tilbake til innloggingsskjermen.\n\nDe lokale dataene blir liggende: samtaler, kunnskapsdokumenter og labresultater ligger i databasen på denne maskinen og er der igjen når du logger inn.',
    },
  },
  {
    category: 'quickchat',
    sortOrder: 1000,
    icon: 'zap',
    en: {
      title: 'Using QuickChat (Alt+L)',
      body: 'Press Alt+L anywhere on your desktop to open QuickChat, a small window of 400 × 220 px that stays on top of other windows. Type a question and press Enter; the answer appears in the window.\n\nPress Esc, the X button or Alt+L again to hide it. Each question is saved as a conversation, and the open-in-main-window button shows it in the main window.',
    },
    nb: {
      title: 'Bruke QuickChat (Alt+L)',
      body: 'Trykk Alt+L hvor som helst på skrivebordet for å åpne QuickChat, et lite vindu på 400 × 220 px som ligger over andre vinduer. Skriv et spørsmål og trykk Enter; svaret vises i vinduet.\n\nTrykk Esc, X-knappen eller Alt+L igjen for å skjule det. Hvert spørsmål lagres som en samtale, og knappen for å åpne i hovedvinduet viser den der.',
    },
  },
  {
    category: 'troubleshooting',
    sortOrder: 1100,
    icon: 'wifi-off',
    en: {
      title: 'Connection issues',
      body: 'If the footer says "System offline" or requests fail, check in this order:\n1. Is the machine online? Open a web page in your browser.\n2. Does a proxy need settings? Corvina follows the HTTPS_PROXY and NO_PROXY environment variables.\n3. Are the endpoint settings the defaults?\n4. Sign out and in again.\n\nCodes you may see:\n• 401: your sign-in has run out; sign in again.\n• 403: your account may not use this model or feature.\n• 429: too many requests; wait the seconds shown.\n• 502/503: the service is busy or being updated; try again shortly.',
    },
    nb: {
      title: 'Tilkoblingsproblemer',
      body: 'Hvis bunnlinjen viser «System offline» eller forespørsler feiler, sjekk i denne rekkefølgen:\n1. Er maskinen på nett? Åpne en nettside i nettleseren.\n2. Trenger en proxy innstillinger? Corvina følger miljøvariablene HTTPS_PROXY og NO_PROXY.\n3. Står endepunktinnstillingene på standardverdiene?\n4. Logg ut og inn igjen.\n\nKoder du kan se:\n• 401: innloggingen har gått ut; logg inn igjen.\n• 403: kontoen din kan ikke bruke denne modellen eller funksjonen.\n• 429: for mange forespørsler; vent sekundene som vises.\n• 502/503: tjenesten er opptatt eller oppdateres; prøv igjen om litt.',
    },
  },
  {
    category: 'troubleshooting',
    sortOrder: 1110,
    icon: 'clock',
    en: {
      title: 'Slow responses',
      body: 'Answers can be slow for four reasons:\n• A high Token Budget level sends more text; try level 3.\n• Many or large pinned documents go with every message; unpin what you do not need.\n• Large models think longer; a smaller model is often enough.\n• A slow or busy network; the footer shows whether the service answers.',
    },
    nb: {
      title: 'Trege svar',
      body: 'Svar kan gå tregt av fire grunner:\n• Et høyt Token Budget-nivå sender mer tekst; prøv nivå 3.\n• Mange eller store festede dokumenter går med hver melding; løsne det du ikke trenger.\n• Store modeller tenker lenger; en mindre modell holder ofte.\n• Et tregt eller travelt nett; bunnlinjen viser om tjenesten svarer.',
    },
  },
  {
    category: 'troubleshooting',
    sortOrder: 1120,
    icon: 'alert-triangle',
    en: {
      title: 'Missing savings data',
      body: 'The savings ticker stays at zero when your requests do not pass the KESTREL proxy: with your own provider key, answers come straight from the provider and carry no savings figures.\n\nEmpty analytics charts mean there are no conversations in the period yet, or you are signed in as another user than the one who held them. Send a few messages with Corvina credits and the charts fill in.',
    },
    nb: {
      title: 'Manglende sparedata',
      body: 'Spareteller står på null når forespørslene ikke går gjennom KESTREL-proxyen: med egen leverandørnøkkel kommer svarene rett fra leverandøren uten sparetall.\n\nTomme analysegrafer betyr at det ikke finnes samtaler i perioden ennå, eller at du er innlogget som en annen bruker enn den som har dem. Send noen meldinger med Corvina-kreditter, så fylles grafene.',
    },
  },
  {
    category: 'troubleshooting',
    sortOrder: 1130,
    icon: 'keyboard',
    en: {
      title: 'QuickChat not appearing',
      body: 'If Alt+L does nothing:\n1. The main program must be running: look for the Corvina icon in the tray. Start Corvina again if it is gone.\n2. Another program may have taken Alt+L; check your desktop’s keyboard shortcuts.\n3. On a Wayland session the shortcut works only through XWayland; Corvina starts under XWayland by default, so check that GDK_BACKEND is not set to wayland.\n4. You must be signed in in the main window.',
    },
    nb: {
      title: 'QuickChat vises ikke',
      body: 'Hvis Alt+L ikke gjør noe:\n1. Hovedprogrammet må kjøre: se etter Corvina-ikonet i systemstatusfeltet. Start Corvina på nytt hvis det er borte.\n2. Et annet program kan ha tatt Alt+L; sjekk skrivebordets hurtigtaster.\n3. I en Wayland-økt virker hurtigtasten bare via XWayland; Corvina starter under XWayland som standard, så sjekk at GDK_BACKEND ikke er satt til wayland.\n4. Du må være innlogget i hovedvinduet.',
    },
  },
];

export const HELP_FAQS: readonly SeedFaq[] = [
  {
    sortOrder: 10,
    en: {
      question: 'Is my data sent to Tamrik servers?',
      answer:
        'Your messages pass through Tamrik’s proxy so that KESTREL can compress them and send them on to the provider, and conversation titles and texts are kept in your account’s cloud copy; your analytics, knowledge documents and lab results stay in the local database on this machine.',
    },
    nb: {
      question: 'Sendes dataene mine til Tamrik-servere?',
      answer:
        'Meldingene går gjennom Tamriks proxy slik at KESTREL kan komprimere dem og sende dem videre til leverandøren, og samtaletitler og -tekster lagres i kontoens skykopi; analyser, kunnskapsdokumenter og labresultater blir i den lokale databasen på denne maskinen.',
    },
  },
  {
    sortOrder: 20,
    en: {
      question: 'Can I use KVX without an internet connection?',
      answer:
        'The chat needs the network to reach the models, but your conversations, documents, analytics and reports stay readable offline, and changes made meanwhile are sent when the connection returns.',
    },
    nb: {
      question: 'Kan jeg bruke KVX uten internettforbindelse?',
      answer:
        'Chatten trenger nett for å nå modellene, men samtaler, dokumenter, analyser og rapporter kan leses uten nett, og endringer du gjør i mellomtiden sendes når forbindelsen er tilbake.',
    },
  },
  {
    sortOrder: 30,
    en: {
      question: 'How do I get more credits?',
      answer:
        'Buy credits on Tamrik’s web dashboard, which you reach from the Credit Balance screen or with "Open Dashboard" on your profile; the new balance shows in the title bar after the next refresh.',
    },
    nb: {
      question: 'Hvordan får jeg flere kreditter?',
      answer:
        'Kjøp kreditter på Tamriks nettdashbord, som du når fra Kredittbalanse-skjermen eller med «Åpne dashbord» på profilen; den nye saldoen vises i tittellinjen etter neste oppdatering.',
    },
  },
  {
    sortOrder: 40,
    en: {
      question: 'What happens when I run out of credits?',
      answer:
        'Requests through the proxy stop and Corvina offers to buy credits; you can top up, turn on automatic top-up, or switch to Own Key mode and use your own provider keys.',
    },
    nb: {
      question: 'Hva skjer når jeg går tom for kreditter?',
      answer:
        'Forespørsler gjennom proxyen stopper, og Corvina tilbyr kjøp av kreditter; du kan fylle på, slå på automatisk påfylling eller bytte til Egen nøkkel-modus og bruke egne leverandørnøkler.',
    },
  },
  {
    sortOrder: 50,
    en: {
      question: 'Are my API keys stored securely?',
      answer:
        'Yes: keys and sign-in tokens are kept in your desktop keyring through the Secret Service (GNOME Keyring or KWallet), never in the database or a plain file, and a very long value is stored encrypted with a key that itself lives in the keyring.',
    },
    nb: {
      question: 'Er API-nøklene mine lagret sikkert?',
      answer:
        'Ja: nøkler og innloggingstokener lagres i skrivebordets nøkkelring via Secret Service (GNOME Keyring eller KWallet), aldri i databasen eller en vanlig fil, og en svært lang verdi lagres kryptert med en nøkkel som selv ligger i nøkkelringen.',
    },
  },
  {
    sortOrder: 60,
    en: {
      question: 'Can I export my conversations?',
      answer:
        'Yes: File > Export Conversation saves the open conversation as a JSON file, and all conversations live in the local database file kvx.db in ~/.config/no.tamrik.corvina/, which you can back up.',
    },
    nb: {
      question: 'Kan jeg eksportere samtalene mine?',
      answer:
        'Ja: Fil > Eksporter samtale lagrer den åpne samtalen som en JSON-fil, og alle samtaler ligger i den lokale databasefilen kvx.db i ~/.config/no.tamrik.corvina/, som du kan ta sikkerhetskopi av.',
    },
  },
  {
    sortOrder: 70,
    en: {
      question: 'How do I update KVX to a new version?',
      answer:
        'Corvina checks for new versions itself, downloads them in the background, verifies them and installs them when you restart; installing a newer package by hand works too, and either way your local database and settings are kept.',
    },
    nb: {
      question: 'Hvordan oppdaterer jeg KVX til en ny versjon?',
      answer:
        'Corvina ser selv etter nye versjoner, laster dem ned i bakgrunnen, verifiserer dem og installerer dem når du starter på nytt; å installere en nyere pakke for hånd virker også, og uansett beholdes den lokale databasen og innstillingene.',
    },
  },
  {
    sortOrder: 80,
    en: {
      question: 'What is the difference between KESTREL and a regular API proxy?',
      answer:
        'A regular proxy only forwards your request, while KESTREL compresses it semantically, keeps a memory of earlier facts to recall when they matter, and routes each request to the model you chose, which is where the savings come from.',
    },
    nb: {
      question: 'Hva er forskjellen mellom KESTREL og en vanlig API-proxy?',
      answer:
        'En vanlig proxy sender bare forespørselen videre, mens KESTREL komprimerer den semantisk, holder et minne av tidligere fakta som hentes fram når de betyr noe, og sender hver forespørsel til modellen du valgte, og det er der besparelsen kommer fra.',
    },
  },
  {
    sortOrder: 90,
    en: {
      question: 'Can I use multiple AI providers at the same time?',
      answer:
        'Yes: you choose the model per conversation, so different conversations can use different providers, and in Own Key mode you can hold keys for several providers at once.',
    },
    nb: {
      question: 'Kan jeg bruke flere AI-leverandører samtidig?',
      answer:
        'Ja: du velger modell per samtale, så ulike samtaler kan bruke ulike leverandører, og i Egen nøkkel-modus kan du ha nøkler til flere leverandører samtidig.',
    },
  },
  {
    sortOrder: 100,
    en: {
      question: 'Does KVX work on macOS or Linux?',
      answer:
        'This version runs on Linux desktops with X11, or Wayland through XWayland, using your desktop keyring and tray; there is no macOS version yet.',
    },
    nb: {
      question: 'Fungerer KVX på macOS eller Linux?',
      answer:
        'Denne versjonen kjører på Linux-skrivebord med X11, eller Wayland via XWayland, og bruker skrivebordets nøkkelring og systemstatusfelt; det finnes ingen macOS-versjon ennå.',
    },
  },
];
